using System;
using KestuEngine;

namespace CloudVendorUtility
{
    // Calls subscribers one at a time; a subscriber whose engine object was destroyed is skipped
    // (and stays subscribed). An exception of a subscriber stops the rest and reaches the caller.
    public static class Events
    {
        public static void Raise(Action handlers)
        {
            if (handlers == null)
                return;
            foreach (Delegate handler in handlers.GetInvocationList())
            {
                if (IsDestroyedTarget(handler))
                    continue;
                ((Action)handler)();
            }
        }

        public static void Raise<T>(Action<T> handlers, T argument)
        {
            if (handlers == null)
                return;
            foreach (Delegate handler in handlers.GetInvocationList())
            {
                if (IsDestroyedTarget(handler))
                    continue;
                ((Action<T>)handler)(argument);
            }
        }

        static bool IsDestroyedTarget(Delegate handler)
        {
            var target = handler.Target as KestuEngine.Object;
            // A live engine object, or a target that is no engine object at all.
            if (handler.Target == null || (object)target == null || target != null)
                return false;
            Debug.Log("Skipping the event handler " + handler.Method.Name + ": its object was destroyed");
            return true;
        }
    }
}
