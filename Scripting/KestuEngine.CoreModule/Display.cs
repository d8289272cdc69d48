using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The displays the engine renders to, as the native side publishes them. Until it does,
    // scripts see one placeholder display whose sizes are all 0.
    public class Display
    {
        internal IntPtr nativeDisplay;

        internal Display()
        {
            nativeDisplay = IntPtr.Zero;
        }

        internal Display(IntPtr nativeDisplay)
        {
            this.nativeDisplay = nativeDisplay;
        }

        public static Display[] displays = new Display[] { new Display() };
        static Display s_MainDisplay = displays[0];

        public delegate void DisplaysUpdatedDelegate();
        public static event DisplaysUpdatedDelegate onDisplaysUpdated = null;

        public static Display main { get { return s_MainDisplay; } }

        public int systemWidth { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return w; } }
        public int systemHeight { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return h; } }
        public int renderingWidth { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return w; } }
        public int renderingHeight { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return h; } }

        // The display under a screen position and the position relative to it; the input's z is
        // ignored and x, y are truncated toward zero.
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx = 0, ry = 0;
            int display = RelativeMouseAtImpl((int)inputMouseCoordinates.x, (int)inputMouseCoordinates.y, out rx, out ry);
            return new Vector3(rx, ry, display);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSystemExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRenderingExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RelativeMouseAtImpl(int x, int y, out int rx, out int ry);

        // Each rebuild makes new display objects; an empty list keeps the current ones.
        internal static void RecreateDisplayList(IntPtr[] nativeDisplays)
        {
            if (nativeDisplays.Length == 0)
                return;
            displays = new Display[nativeDisplays.Length];
            for (int i = 0; i < nativeDisplays.Length; ++i)
                displays[i] = new Display(nativeDisplays[i]);
            s_MainDisplay = displays[0];
        }

        internal static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }
    }
}
