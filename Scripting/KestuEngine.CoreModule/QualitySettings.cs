using System.Runtime.CompilerServices;

namespace KestuEngine
{
    public enum ColorSpace
    {
        Uninitialized = -1,
        Gamma = 0,
        Linear = 1
    }

    public sealed class QualitySettings : Object
    {
        private QualitySettings() {}

        public static extern int vSyncCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern ColorSpace activeColorSpace { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
