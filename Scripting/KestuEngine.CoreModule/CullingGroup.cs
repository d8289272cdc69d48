using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // One sphere's change of visibility or distance band in a culling pass, as the culling
    // group's native records hold it: the sphere's index, then the previous and the new state
    // bytes (visible in bit 7, distance band in the low bits).
    [StructLayout(LayoutKind.Sequential)]
    public struct CullingGroupEvent
    {
        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        int m_Index;
        byte m_PrevState;
        byte m_ThisState;

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public bool hasBecomeVisible { get { return isVisible && !wasVisible; } }
        public bool hasBecomeInvisible { get { return !isVisible && wasVisible; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }
    }

    // A native culling group (native code reads m_Ptr at byte 16). It must be disposed of on the
    // main thread; the finaliser only reports the omission and releases it as a last resort.
    [StructLayout(LayoutKind.Sequential)]
    public class CullingGroup : IDisposable
    {
        public delegate void StateChanged(CullingGroupEvent sphere);

        internal IntPtr m_Ptr;
        StateChanged m_OnStateChanged;

        // The compiler runs the base finaliser after this body whatever it raised.
        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        // Called after each culling pass with the group's changes.
        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
                DisposeInternal();
            m_Ptr = IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void DisposeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void FinalizerFailure();

        // Called by the culling pass with its count of 8-byte change records. The callback is
        // read again before every record: a handler that clears it stops the rest with the
        // null-reference error the native caller logs.
        static unsafe void SendEvents(CullingGroup cullingGroup, IntPtr eventsPtr, int count)
        {
            CullingGroupEvent* events = (CullingGroupEvent*)eventsPtr.ToPointer();
            if (cullingGroup.m_OnStateChanged == null || count < 1)
                return;
            for (int i = 0; i < count; ++i)
                cullingGroup.m_OnStateChanged(events[i]);
        }
    }
}
