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

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Unbound(int value, ref KestuEngine.Vector3 position);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int BoundLate(int value);

        // "type|message" of what the call raised.
        public static string CallUnbound()
        {
            try
            {
                KestuEngine.Vector3 position = new KestuEngine.Vector3();
                return "returned " + Unbound(1, ref position);
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        public static int CallBoundLate(int value)
        {
            return BoundLate(value);
        }

        // Nested: a call registered under its name alone, one under its full signature alone,
        // one under neither.
        public static class Nested
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            public static extern int ByName(int value);

            [MethodImpl(MethodImplOptions.InternalCall)]
            public static extern int BySignature(int value);

            [MethodImpl(MethodImplOptions.InternalCall)]
            public static extern int Neither(int value);
        }
    }
}
