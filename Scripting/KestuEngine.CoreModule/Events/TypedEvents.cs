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

namespace KestuEngine.Events
{
    // The one-argument event. Typed calls get the argument unboxed; other calls share one
    // argument array, whose element keeps the last argument until the next invocation.
    [Serializable]
    public class KestuEvent<T0> : KestuEventBase
    {
        object[] m_ArgumentArray = null;

        public KestuEvent()
        {
        }

        public void AddListener(EventAction<T0> call)
        {
            AddCall(new EventCall<T0>(call));
        }

        public void RemoveListener(EventAction<T0> call)
        {
            RemoveListener(call.Target, call.Method);
        }

        internal override MethodInfo FindListenerMethod(string name, object targetObj)
        {
            return FindValidMethod(targetObj, name, new[] {typeof(T0)});
        }

        internal override EventCallBase CreateCall(object target, MethodInfo theFunction)
        {
            return new EventCall<T0>(target as Object, theFunction);
        }

        public void Invoke(T0 arg0)
        {
            List<EventCallBase> calls = GetCallsForInvoke();
            for (int i = 0; i < calls.Count; i++)
            {
                EventCall<T0> typed = calls[i] as EventCall<T0>;
                if (typed != null)
                {
                    typed.Invoke(arg0);
                    continue;
                }
                EventCall plain = calls[i] as EventCall;
                if (plain != null)
                {
                    plain.Invoke();
                    continue;
                }
                if (m_ArgumentArray == null)
                    m_ArgumentArray = new object[1];
                m_ArgumentArray[0] = arg0;
                calls[i].Invoke(m_ArgumentArray);
            }
        }
    }
}
