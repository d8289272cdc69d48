using System;
using System.Collections.Generic;
using System.Reflection;

namespace KestuEngine.Events
{
    public delegate void EventAction<T0>(T0 arg0);

    // The call of a one-argument delegate.
    internal class EventCall<T1> : EventCallBase
    {
        EventAction<T1> m_Action;

        public EventCall(Object target, MethodInfo theFunction) : base(target, theFunction)
        {
            Action += (EventAction<T1>)Delegate.CreateDelegate(typeof(EventAction<T1>), target, theFunction);
        }

        public EventCall(EventAction<T1> action)
        {
            Action += action;
        }

        event EventAction<T1> Action
        {
            add { AddDelegate(ref m_Action, value); }
            remove { RemoveDelegate(ref m_Action, value); }
        }

        public override void Invoke(object[] args)
        {
            if (args.Length != 1)
                throw new ArgumentException("A listener was invoked with the wrong number of arguments.");
            CheckArgument<T1>(args[0]);
            if (CanInvoke(m_Action))
                m_Action((T1)args[0]);
        }

        public virtual void Invoke(T1 args0)
        {
            if (CanInvoke(m_Action))
                m_Action(args0);
        }

        public override bool Matches(object targetObj, MethodInfo method)
        {
            return Made(m_Action, targetObj, method);
        }
    }

    // A persistent listener's call in an argument mode: it always passes its stored value.
    internal class FixedArgumentCall<T> : EventCall<T>
    {
        readonly T m_Argument;

        public FixedArgumentCall(Object target, MethodInfo theFunction, T argument) : base(target, theFunction)
        {
            m_Argument = argument;
        }

        public override void Invoke(object[] args)
        {
            base.Invoke(m_Argument);
        }

        public override void Invoke(T arg0)
        {
            base.Invoke(m_Argument);
        }
    }
}
