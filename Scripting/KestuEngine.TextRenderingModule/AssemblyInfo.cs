using System.Runtime.CompilerServices;

// The canvas module and the canvas UI system build on the text records; the engine's own test
// and benchmark assemblies reach the module's internal members.
[assembly: InternalsVisibleTo("KestuEngine.UIModule")]
[assembly: InternalsVisibleTo("KestuEngine.UI")]
[assembly: InternalsVisibleTo("KestuEngine.Tests")]
[assembly: InternalsVisibleTo("KestuEngine.Benchmarks")]
