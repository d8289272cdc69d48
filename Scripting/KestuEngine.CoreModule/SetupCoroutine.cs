using System;
using System.Collections;
using System.Reflection;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The two managed steps of the native coroutine scheduler, called by name.
    internal static class SetupCoroutine
    {
        // One step of a coroutine; MoveNext's answer goes to the one-byte bool at the address.
        internal static void InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            Marshal.WriteByte(returnValueAddress, enumerator.MoveNext() ? (byte)1 : (byte)0);
        }

        // A method called by name when the native side could not match its argument itself.
        internal static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = null;
            if (variable != null)
                args = new object[] { variable };
            const BindingFlags flags = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.InvokeMethod;
            return behaviour.GetType().InvokeMember(name, flags, null, behaviour, args, null, null, null);
        }
    }
}
