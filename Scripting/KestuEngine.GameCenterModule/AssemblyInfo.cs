using System.Runtime.CompilerServices;

// The engine's own test and benchmark assemblies reach the module's internal members.
[assembly: InternalsVisibleTo("KestuEngine.Tests")]
[assembly: InternalsVisibleTo("KestuTests.GameCenter")]
[assembly: InternalsVisibleTo("KestuEngine.Benchmarks")]
