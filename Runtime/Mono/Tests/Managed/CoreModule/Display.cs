using System;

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
