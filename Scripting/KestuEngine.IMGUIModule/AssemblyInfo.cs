using System.Runtime.CompilerServices;

// The GUI's own tests and the managed benchmarks reach its pass bracketing and layout records.
[assembly: InternalsVisibleTo("KestuTests.IMGUI")]
[assembly: InternalsVisibleTo("KestuEngine.Benchmarks")]
[assembly: InternalsVisibleTo("IMGUILayout.Benchmarks")]
