using System;
using System.Collections.Generic;
using System.Reflection;

namespace KestuEngine.Events
{
    public delegate void EventAction<T0>(T0 arg0);
    public delegate void EventAction<T0, T1>(T0 arg0, T1 arg1);
    public delegate void EventAction<T0, T1, T2>(T0 arg0, T1 arg1, T2 arg2);
    public delegate void EventAction<T0, T1, T2, T3>(T0 arg0, T1 arg1, T2 arg2, T3 arg3);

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
            add { DelegateFields.Add(ref m_Action, value); }
            remove { DelegateFields.Remove(ref m_Action, value); }
        }

        public override void Invoke(object[] args)
        {
            CheckArgumentCount(args, 1);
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

    // The calls of two to four arguments: the delegate is set once by the constructor.
    internal class EventCall<T1, T2> : EventCallBase
    {
        readonly EventAction<T1, T2> m_Action;

        public EventCall(Object target, MethodInfo theFunction) : base(target, theFunction)
        {
            m_Action = (EventAction<T1, T2>)Delegate.CreateDelegate(typeof(EventAction<T1, T2>), target, theFunction);
        }

        public override void Invoke(object[] args)
        {
            CheckArgumentCount(args, 2);
            CheckArgument<T1>(args[0]);
            CheckArgument<T2>(args[1]);
            if (CanInvoke(m_Action))
                m_Action((T1)args[0], (T2)args[1]);
        }

        public override bool Matches(object targetObj, MethodInfo method)
        {
            return Made(m_Action, targetObj, method);
        }
    }

    internal class EventCall<T1, T2, T3> : EventCallBase
    {
        readonly EventAction<T1, T2, T3> m_Action;

        public EventCall(Object target, MethodInfo theFunction) : base(target, theFunction)
        {
            m_Action = (EventAction<T1, T2, T3>)Delegate.CreateDelegate(typeof(EventAction<T1, T2, T3>), target, theFunction);
        }

        public override void Invoke(object[] args)
        {
            CheckArgumentCount(args, 3);
            CheckArgument<T1>(args[0]);
            CheckArgument<T2>(args[1]);
            CheckArgument<T3>(args[2]);
            if (CanInvoke(m_Action))
                m_Action((T1)args[0], (T2)args[1], (T3)args[2]);
        }

        public override bool Matches(object targetObj, MethodInfo method)
        {
            return Made(m_Action, targetObj, method);
        }
    }

    internal class EventCall<T1, T2, T3, T4> : EventCallBase
    {
        readonly EventAction<T1, T2, T3, T4> m_Action;

        public EventCall(Object target, MethodInfo theFunction) : base(target, theFunction)
        {
            m_Action = (EventAction<T1, T2, T3, T4>)Delegate.CreateDelegate(typeof(EventAction<T1, T2, T3, T4>), target, theFunction);
        }

        public override void Invoke(object[] args)
        {
            CheckArgumentCount(args, 4);
            CheckArgument<T1>(args[0]);
            CheckArgument<T2>(args[1]);
            CheckArgument<T3>(args[2]);
            CheckArgument<T4>(args[3]);
            if (CanInvoke(m_Action))
                m_Action((T1)args[0], (T2)args[1], (T3)args[2], (T4)args[3]);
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

namespace KestuEngine.Events
{
    // The events of two to four arguments hold persistent listeners of their own signature; nothing
    // in the engine adds runtime listeners to them or invokes them, so they need no argument array.
    [Serializable]
    public class KestuEvent<T0, T1> : KestuEventBase
    {
        internal override MethodInfo FindListenerMethod(string name, object targetObj)
        {
            return FindValidMethod(targetObj, name, new[] {typeof(T0), typeof(T1)});
        }

        internal override EventCallBase CreateCall(object target, MethodInfo theFunction)
        {
            return new EventCall<T0, T1>(target as Object, theFunction);
        }
    }

    [Serializable]
    public class KestuEvent<T0, T1, T2> : KestuEventBase
    {
        internal override MethodInfo FindListenerMethod(string name, object targetObj)
        {
            return FindValidMethod(targetObj, name, new[] {typeof(T0), typeof(T1), typeof(T2)});
        }

        internal override EventCallBase CreateCall(object target, MethodInfo theFunction)
        {
            return new EventCall<T0, T1, T2>(target as Object, theFunction);
        }
    }

    [Serializable]
    public class KestuEvent<T0, T1, T2, T3> : KestuEventBase
    {
        internal override MethodInfo FindListenerMethod(string name, object targetObj)
        {
            return FindValidMethod(targetObj, name, new[] {typeof(T0), typeof(T1), typeof(T2), typeof(T3)});
        }

        internal override EventCallBase CreateCall(object target, MethodInfo theFunction)
        {
            return new EventCall<T0, T1, T2, T3>(target as Object, theFunction);
        }
    }
}
