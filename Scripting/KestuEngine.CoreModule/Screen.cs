using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        int m_Width;
        int m_Height;
        int m_RefreshRate;

        public int width { get { return m_Width; } }
        public int height { get { return m_Height; } }
        public int refreshRate { get { return m_RefreshRate; } }

        public override string ToString()
        {
            return KestuString.Format("{0} x {1} @ {2}Hz", new object[] { m_Width, m_Height, m_RefreshRate });
        }
    }

    public sealed class Screen
    {
        public static extern int width { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int height { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float dpi { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sleepTimeout { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int fullScreenMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Resolution currentResolution
        {
            get { Resolution value; get_currentResolution_Injected(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void get_currentResolution_Injected(out Resolution ret);
    }

    public class Cursor
    {
        public static extern int lockState { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
