using System.Runtime.CompilerServices;

// The binding attributes and the formatter are internal to the interface: every module of it,
// and the engine's own test and benchmark assemblies, reach them.
[assembly: InternalsVisibleTo("KestuEngine.CoreModule")]
[assembly: InternalsVisibleTo("KestuEngine.AnimationModule")]
[assembly: InternalsVisibleTo("KestuEngine.AudioModule")]
[assembly: InternalsVisibleTo("KestuEngine.GameCenterModule")]
[assembly: InternalsVisibleTo("KestuEngine.IMGUIModule")]
[assembly: InternalsVisibleTo("KestuEngine.ImageConversionModule")]
[assembly: InternalsVisibleTo("KestuEngine.JSONSerializeModule")]
[assembly: InternalsVisibleTo("KestuEngine.KestuWebRequestModule")]
[assembly: InternalsVisibleTo("KestuEngine.ParticleSystemModule")]
[assembly: InternalsVisibleTo("KestuEngine.Physics2DModule")]
[assembly: InternalsVisibleTo("KestuEngine.TextRenderingModule")]
[assembly: InternalsVisibleTo("KestuEngine.UIModule")]
[assembly: InternalsVisibleTo("KestuEngine.VideoModule")]
[assembly: InternalsVisibleTo("KestuEngine.UI")]
[assembly: InternalsVisibleTo("KestuEngine.Tests")]
[assembly: InternalsVisibleTo("KestuEngine.Benchmarks")]
