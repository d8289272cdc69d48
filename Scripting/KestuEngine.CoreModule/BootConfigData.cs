using System;

namespace KestuEngine
{
    // The boot options of the player as scripts see them: a native handle. The native side makes
    // the wrapper through WrapBootConfigData (a core scripting-class table method).
    public class BootConfigData
    {
        IntPtr m_Ptr;

        static BootConfigData WrapBootConfigData(IntPtr nativeHandle)
        {
            return new BootConfigData(nativeHandle);
        }

        internal BootConfigData(IntPtr nativeHandle)
        {
            if (nativeHandle == IntPtr.Zero)
                throw new ArgumentException("A BootConfigData needs a native handle.", "nativeHandle");
            m_Ptr = nativeHandle;
        }

        internal IntPtr nativeHandle
        {
            get { return m_Ptr; }
        }
    }
}
