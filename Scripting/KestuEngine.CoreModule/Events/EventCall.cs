using System;
using System.Reflection;
using System.Threading;

namespace KestuEngine.Events
{
    // A listener of the parameterless event.
    public delegate void EventAction();

    // One callable entry of an event's call list.
    internal abstract class EventCallBase
    {
        protected EventCallBase()
        {
        }

        // The target is checked before the method, so a call with neither names the target.
        protected EventCallBase(object target, MethodInfo function)
        {
            if (target == null)
                throw new ArgumentNullException("target", "The listener's target object is null.");
            if (function == null)
                throw new ArgumentNullException("function", "The listener's method is null.");
        }

        public abstract void Invoke(object[] args);

        public abstract bool Matches(object targetObj, MethodInfo method);

        // A call bound to a destroyed engine object is skipped; static methods and plain
        // objects always run.
        protected static bool CanInvoke(Delegate @delegate)
        {
            if ((object)@delegate == null)
                throw new NullReferenceException("The listener's delegate is null.");
            object target = @delegate.Target;
            if (target == null)
                return true;
            Object engineObject = target as Object;
            if ((object)engineObject != null)
                return engineObject != null;
            return true;
        }
    }

    // The call of a parameterless delegate.
    internal class EventCall : EventCallBase
    {
        EventAction m_Action;

        public EventCall(Object target, MethodInfo theFunction) : base(target, theFunction)
        {
            Action += (EventAction)Delegate.CreateDelegate(typeof(EventAction), target, theFunction);
        }

        public EventCall(EventAction action)
        {
            Action += action;
        }

        // Changed only through these accessors, each a compare-and-swap loop, like a field-like
        // event, so that concurrent adds and removes lose nothing.
        event EventAction Action
        {
            add
            {
                EventAction current = m_Action;
                EventAction seen;
                do
                {
                    seen = current;
                    EventAction combined = (EventAction)Delegate.Combine(seen, value);
                    current = Interlocked.CompareExchange(ref m_Action, combined, seen);
                }
                while ((object)current != (object)seen);
            }
            remove
            {
                EventAction current = m_Action;
                EventAction seen;
                do
                {
                    seen = current;
                    EventAction reduced = (EventAction)Delegate.Remove(seen, value);
                    current = Interlocked.CompareExchange(ref m_Action, reduced, seen);
                }
                while ((object)current != (object)seen);
            }
        }

        public override void Invoke(object[] args)
        {
            Invoke();
        }

        public void Invoke()
        {
            if (CanInvoke(m_Action))
                m_Action();
        }

        public override bool Matches(object targetObj, MethodInfo method)
        {
            return ReferenceEquals(m_Action.Target, targetObj) && m_Action.Method.Equals(method);
        }
    }
}
