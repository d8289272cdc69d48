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

        // Whether a call's delegate was made for that target reference and that method.
        protected static bool Made(Delegate action, object targetObj, MethodInfo method)
        {
            return ReferenceEquals(action.Target, targetObj) && action.Method.Equals(method);
        }

        // One text for every arity; a null array raises a null-reference exception.
        protected static void CheckArgumentCount(object[] args, int count)
        {
            if (args.Length != count)
                throw new ArgumentException("A listener was invoked with the wrong number of arguments.");
        }

        // Array invocations check each element against the parameter type, before the target's
        // liveness, so a wrong argument raises even on a skipped call.
        protected static void CheckArgument<T>(object arg)
        {
            if (arg != null && !(arg is T))
                throw new ArgumentException(string.Format("An argument of type {0} was passed to a listener that takes {1}.",
                    arg.GetType(), typeof(T)));
        }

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
    internal sealed class EventCall : EventCallBase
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

        event EventAction Action
        {
            add { DelegateFields.Add(ref m_Action, value); }
            remove { DelegateFields.Remove(ref m_Action, value); }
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
            return Made(m_Action, targetObj, method);
        }
    }
}
