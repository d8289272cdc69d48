using System;
using System.Collections.Generic;
using System.Reflection;

namespace KestuEngine.Events
{
    // The base of every event: the call list and the stored persistent listeners, bound to
    // methods lazily on the first invocation after construction or a read.
    [Serializable]
    public abstract class KestuEventBase : ISerializationCallbackReceiver
    {
        EventCallList m_CallList;
        [SerializeField] [Serialization.FormerlySerializedAs("m_PersistentListeners")]
        PersistentListenerGroup m_PersistentGroup;
        bool m_PersistentDirty = true;

        protected KestuEventBase()
        {
            m_CallList = new EventCallList();
            m_PersistentGroup = new PersistentListenerGroup();
        }

        void ISerializationCallbackReceiver.OnBeforeSerialize()
        {
        }

        void ISerializationCallbackReceiver.OnAfterDeserialize()
        {
            MarkPersistentDirty();
        }

        internal void MarkPersistentDirty()
        {
            m_CallList.ClearPersistentCalls();
            m_PersistentDirty = true;
        }

        // The flag clears only after a build that returned, so a failed build runs again next time.
        void BuildPersistentCallsIfDirty()
        {
            if (m_PersistentDirty)
            {
                m_PersistentGroup.BuildCalls(m_CallList, this);
                m_PersistentDirty = false;
            }
        }

        internal List<EventCallBase> GetCallsForInvoke()
        {
            BuildPersistentCallsIfDirty();
            return m_CallList.GetExecutionList();
        }

        internal void AddCall(EventCallBase call)
        {
            m_CallList.AddRuntimeCall(call);
        }

        // Persistent calls are never removed this way.
        protected void RemoveListener(object targetObj, MethodInfo method)
        {
            m_CallList.RemoveRuntimeCalls(targetObj, method);
        }

        internal MethodInfo FindMethod(PersistentListener listener)
        {
            Type argumentType = listener.arguments.ObjectArgumentType();
            return FindMethod(listener.methodName, listener.target, listener.mode, argumentType);
        }

        internal MethodInfo FindMethod(string name, object listener, ListenerMode mode, Type argumentType)
        {
            switch (mode)
            {
                case ListenerMode.EventSignature:
                    return FindListenerMethod(name, listener);
                case ListenerMode.NoArgument:
                    return FindValidMethod(listener, name, Type.EmptyTypes);
                case ListenerMode.ObjectArgument:
                    return FindValidMethod(listener, name, new[] {argumentType ?? typeof(Object)});
                case ListenerMode.IntArgument:
                    return FindValidMethod(listener, name, new[] {typeof(int)});
                case ListenerMode.FloatArgument:
                    return FindValidMethod(listener, name, new[] {typeof(float)});
                case ListenerMode.StringArgument:
                    return FindValidMethod(listener, name, new[] {typeof(string)});
                case ListenerMode.BoolArgument:
                    return FindValidMethod(listener, name, new[] {typeof(bool)});
                default:
                    return null;
            }
        }

        // Instance methods only, public or not, walking the base classes; each parameter must agree
        // with the requested type in being primitive, so an object parameter never takes a float.
        // Stored data can thereby name any private instance method of the target's classes.
        public static MethodInfo FindValidMethod(object obj, string functionName, Type[] argumentTypes)
        {
            Type type = obj.GetType();
            while (type != null && type != typeof(object))
            {
                MethodInfo method = type.GetMethod(functionName, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic,
                    null, argumentTypes, null);
                if (method != null)
                {
                    ParameterInfo[] parameters = method.GetParameters();
                    bool agree = true;
                    for (int i = 0; i < parameters.Length; i++)
                    {
                        if (argumentTypes[i].IsPrimitive != parameters[i].ParameterType.IsPrimitive)
                        {
                            agree = false;
                            break;
                        }
                    }
                    if (agree)
                        return method;
                }
                type = type.BaseType;
            }
            return null;
        }

        internal abstract MethodInfo FindListenerMethod(string name, object targetObj);

        internal abstract EventCallBase CreateCall(object target, MethodInfo theFunction);

        public override string ToString()
        {
            return base.ToString() + " " + GetType().FullName;
        }
    }

    // The parameterless event.
    [Serializable]
    public class KestuEvent : KestuEventBase
    {
        object[] m_ArgumentArray = null;

        public KestuEvent()
        {
        }

        public void AddListener(EventAction call)
        {
            AddCall(new EventCall(call));
        }

        internal override MethodInfo FindListenerMethod(string name, object targetObj)
        {
            return FindValidMethod(targetObj, name, Type.EmptyTypes);
        }

        internal override EventCallBase CreateCall(object target, MethodInfo theFunction)
        {
            return new EventCall(target as Object, theFunction);
        }

        // The count is read again before every step: a listener that changes the event changes
        // what the rest of this invocation runs. A listener's exception ends the invocation.
        public void Invoke()
        {
            List<EventCallBase> calls = GetCallsForInvoke();
            for (int i = 0; i < calls.Count; i++)
            {
                EventCall call = calls[i] as EventCall;
                if (call != null)
                {
                    call.Invoke();
                    continue;
                }
                if (m_ArgumentArray == null)
                    m_ArgumentArray = new object[0];
                calls[i].Invoke(m_ArgumentArray);
            }
        }
    }
}
