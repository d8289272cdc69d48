using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The displays the engine renders to, as the native side publishes them.
    public class Display
    {
        internal IntPtr nativeDisplay;

        internal Display(IntPtr nativeDisplay)
        {
            this.nativeDisplay = nativeDisplay;
        }

        public static Display[] displays = new Display[0];

        public int systemWidth { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return w; } }
        public int systemHeight { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return h; } }
        public int renderingWidth { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return w; } }
        public int renderingHeight { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return h; } }

        // The display under a screen position and the position relative to it.
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx = 0, ry = 0;
            int display = RelativeMouseAtImpl((int)inputMouseCoordinates.x, (int)inputMouseCoordinates.y, out rx, out ry);
            return new Vector3(rx, ry, display);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSystemExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRenderingExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RelativeMouseAtImpl(int x, int y, out int rx, out int ry);

        public delegate void DisplaysUpdatedDelegate();
        public static event DisplaysUpdatedDelegate onDisplaysUpdated;

        static void RecreateDisplayList(IntPtr[] nativeDisplays)
        {
            displays = new Display[nativeDisplays.Length];
            for (int i = 0; i < nativeDisplays.Length; ++i)
                displays[i] = new Display(nativeDisplays[i]);
        }

        static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }
    }
}
