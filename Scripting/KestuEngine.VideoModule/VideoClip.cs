using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine.Video
{
    // A movie of the game's data, as its asset describes it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class VideoClip : Object
    {
        private VideoClip() {}

        public extern double frameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
