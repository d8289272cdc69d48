using System.Runtime.CompilerServices;

// The engine's own test and benchmark assemblies reach the UI system's internal helpers.
[assembly: InternalsVisibleTo("KestuEngine.Tests")]
[assembly: InternalsVisibleTo("KestuEngine.Benchmarks")]
