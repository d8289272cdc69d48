using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A native culling group (native code reads m_Ptr at byte 16). It must be disposed of on the
    // main thread; the finaliser only reports the omission and releases it as a last resort.
    [StructLayout(LayoutKind.Sequential)]
    public class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
                DisposeInternal();
            m_Ptr = IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void DisposeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void FinalizerFailure();

        void SendEvents(IntPtr eventsPtr, int count)
        {
        }
    }
}
