using System.Runtime.CompilerServices;

// The per-platform initializers live in assemblies of their own and share the layer's internals.
[assembly: InternalsVisibleTo("Platform.iOS")]
[assembly: InternalsVisibleTo("Platform.Android")]
[assembly: InternalsVisibleTo("Platform.Tests")]
