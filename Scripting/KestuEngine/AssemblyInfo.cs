// The engine's first listed assembly, the one scripts and native lookups name: it defines no
// classes of its own; the build adds one type forwarder for every public type of the module
// assemblies, so a class named here resolves to its module.
using System.Reflection;

[assembly: AssemblyTitle("KestuEngine")]
