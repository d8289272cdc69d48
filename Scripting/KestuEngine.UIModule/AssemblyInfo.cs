using System.Runtime.CompilerServices;

// The canvas UI system and the engine's own test and benchmark assemblies reach the module's
// internal members.
[assembly: InternalsVisibleTo("KestuEngine.UI")]
[assembly: InternalsVisibleTo("KestuEngine.Tests")]
[assembly: InternalsVisibleTo("KestuEngine.Benchmarks")]
