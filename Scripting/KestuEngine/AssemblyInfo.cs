// The engine's first listed assembly. It defines no classes of its own: lookups in it fall
// through to the engine's module assemblies.
using System.Reflection;

[assembly: AssemblyTitle("KestuEngine")]
