using System.Runtime.CompilerServices;

// The engine's own test and benchmark assemblies, and the audio suites' fixtures, reach the
// module's internal members.
[assembly: InternalsVisibleTo("KestuEngine.Tests")]
[assembly: InternalsVisibleTo("KestuEngine.Benchmarks")]
[assembly: InternalsVisibleTo("KestuTests.Audio")]
