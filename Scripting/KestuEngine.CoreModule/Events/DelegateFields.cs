using System;
using System.Threading;

namespace KestuEngine
{
    // The add and remove of a static event (or a call's delegate) on its field: a compare-and-swap
    // loop, so listeners change from any thread without a lock and none is lost. The combined
    // delegate is made before the exchange, so one of another type raises and leaves the field as
    // it was.
    internal static class DelegateFields
    {
        internal static void Add<TDelegate>(ref TDelegate field, TDelegate value) where TDelegate : class
        {
            Exchange(ref field, value, true);
        }

        internal static void Remove<TDelegate>(ref TDelegate field, TDelegate value) where TDelegate : class
        {
            Exchange(ref field, value, false);
        }

        static void Exchange<TDelegate>(ref TDelegate field, TDelegate value, bool add) where TDelegate : class
        {
            TDelegate current = field;
            TDelegate seen;
            do
            {
                seen = current;
                Delegate changed = add ? Delegate.Combine((Delegate)(object)seen, (Delegate)(object)value)
                    : Delegate.Remove((Delegate)(object)seen, (Delegate)(object)value);
                current = Interlocked.CompareExchange(ref field, (TDelegate)(object)changed, seen);
            }
            while ((object)current != (object)seen);
        }
    }
}
