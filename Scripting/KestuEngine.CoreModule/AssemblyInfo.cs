using System.Runtime.CompilerServices;

// The other modules and the engine's own test and benchmark assemblies reach the core module's
// internal members.
[assembly: InternalsVisibleTo("KestuEngine.AnimationModule")]
[assembly: InternalsVisibleTo("KestuEngine.AudioModule")]
[assembly: InternalsVisibleTo("KestuEngine.IMGUIModule")]
[assembly: InternalsVisibleTo("KestuEngine.Physics2DModule")]
[assembly: InternalsVisibleTo("KestuEngine.PhysicsModule")]
[assembly: InternalsVisibleTo("KestuEngine.TextRenderingModule")]
[assembly: InternalsVisibleTo("KestuEngine.UIModule")]
[assembly: InternalsVisibleTo("KestuEngine.Tests")]
[assembly: InternalsVisibleTo("KestuEngine.Benchmarks")]
