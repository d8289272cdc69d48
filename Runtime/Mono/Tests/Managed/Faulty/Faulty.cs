// Deliberate faults for the start-up reports: opened only by the tests that look for them.
using System;
using System.Runtime.CompilerServices;

namespace KestuTests
{
    // Auto layout: the runtime moves the reference field in front of the pointer, so native
    // code that expects m_Ptr first would overwrite the delegate.
    public class AutoLayoutHandle
    {
        public IntPtr m_Ptr;
        public Action m_Callback;
    }

    public static class UnboundCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NotRegistered(int value);

        public static int CallNotRegistered(int value)
        {
            return NotRegistered(value);
        }
    }
}
