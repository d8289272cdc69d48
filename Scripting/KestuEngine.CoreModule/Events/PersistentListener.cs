using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine.Serialization;

namespace KestuEngine.Events
{
    // What a persistent listener's method takes.
    [Serializable]
    public enum ListenerMode
    {
        EventSignature = 0,
        NoArgument = 1,
        ObjectArgument = 2,
        IntArgument = 3,
        FloatArgument = 4,
        StringArgument = 5,
        BoolArgument = 6,
    }

    // Off, or on; the two on states behave alike.
    public enum ListenerCallState
    {
        Off = 0,
        EditorAndRuntime = 1,
        RuntimeOnly = 2,
    }

    // The fixed arguments of one persistent listener; they come only from stored data.
    [Serializable]
    internal class ListenerArguments : ISerializationCallbackReceiver
    {
        // The type lookup completes a bare type name with the core module's assembly name.
        const string CoreAssemblyPart = ", KestuEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
        static readonly string[] AssemblyDetailMarkers = {", Version=", ", Culture=", ", PublicKeyToken="};
        const string ModuleAssemblyMarker = ", KestuEngine.";
        const string ModuleAssemblySuffix = "Module";
        const string MainAssemblyPart = ", KestuEngine";

        [SerializeField] [FormerlySerializedAs("objectArgument")]
        Object m_ObjectArgument;
        [SerializeField] [FormerlySerializedAs("objectArgumentAssemblyTypeName")]
        string m_ObjectArgumentTypeName;
        [SerializeField] [FormerlySerializedAs("intArgument")]
        int m_IntArgument;
        [SerializeField] [FormerlySerializedAs("floatArgument")]
        float m_FloatArgument;
        [SerializeField] [FormerlySerializedAs("stringArgument")]
        string m_StringArgument;
        [SerializeField]
        bool m_BoolArgument;

        public Object objectArgument { get { return m_ObjectArgument; } }
        public string objectArgumentTypeName { get { return m_ObjectArgumentTypeName; } }
        public int intArgument { get { return m_IntArgument; } }
        public float floatArgument { get { return m_FloatArgument; } }
        public string stringArgument { get { return m_StringArgument; } }
        public bool boolArgument { get { return m_BoolArgument; } }

        // The parameter type of an object-mode listener; a name that does not resolve falls back
        // to the engine object type.
        internal Type ObjectArgumentType()
        {
            if (string.IsNullOrEmpty(m_ObjectArgumentTypeName))
                return typeof(Object);
            Type type = null;
            if (m_ObjectArgumentTypeName.IndexOf(',') < 0)
                type = Type.GetType(m_ObjectArgumentTypeName + CoreAssemblyPart, false);
            if (type == null)
                type = Type.GetType(m_ObjectArgumentTypeName, false);
            return type ?? typeof(Object);
        }

        // Stored names stay short and stable across versions: the assembly details go, and a
        // module assembly becomes the main assembly, whose forwarders resolve every engine type.
        internal static string CleanTypeName(string typeName)
        {
            if (string.IsNullOrEmpty(typeName))
                return typeName;
            int cut = typeName.Length;
            for (int i = 0; i < AssemblyDetailMarkers.Length; i++)
            {
                int at = typeName.IndexOf(AssemblyDetailMarkers[i], StringComparison.Ordinal);
                if (at >= 0 && at < cut)
                    cut = at;
            }
            typeName = typeName.Substring(0, cut);
            int module = typeName.IndexOf(ModuleAssemblyMarker, StringComparison.Ordinal);
            if (module >= 0 && typeName.EndsWith(ModuleAssemblySuffix, StringComparison.Ordinal))
                typeName = typeName.Substring(0, module) + MainAssemblyPart;
            return typeName;
        }

        void CleanTypeName()
        {
            m_ObjectArgumentTypeName = CleanTypeName(m_ObjectArgumentTypeName);
        }

        public void OnBeforeSerialize()
        {
            CleanTypeName();
        }

        public void OnAfterDeserialize()
        {
            CleanTypeName();
        }
    }

    // One stored listener: a target, a method name, the mode of its arguments and an on/off state.
    [Serializable]
    internal class PersistentListener
    {
        [SerializeField] [FormerlySerializedAs("instance")]
        Object m_Target;
        [SerializeField] [FormerlySerializedAs("methodName")]
        string m_MethodName;
        [SerializeField] [FormerlySerializedAs("mode")]
        ListenerMode m_Mode;
        [SerializeField] [FormerlySerializedAs("arguments")]
        ListenerArguments m_Arguments = new ListenerArguments();
        [SerializeField] [FormerlySerializedAs("enabled")] [FormerlySerializedAs("m_Enabled")]
        ListenerCallState m_CallState = ListenerCallState.RuntimeOnly;

        public Object target { get { return m_Target; } }
        public string methodName { get { return m_MethodName; } }
        public ListenerMode mode { get { return m_Mode; } }
        public ListenerArguments arguments { get { return m_Arguments; } }

        public bool IsValid()
        {
            return target != null && !string.IsNullOrEmpty(methodName);
        }

        public EventCallBase CreateRuntimeCall(KestuEventBase theEvent)
        {
            if (theEvent == null || m_CallState == ListenerCallState.Off)
                return null;
            MethodInfo method = theEvent.FindMethod(this);
            if (method == null)
                return null;
            switch (m_Mode)
            {
                case ListenerMode.EventSignature:
                    return theEvent.CreateCall(m_Target, method);
                case ListenerMode.NoArgument:
                    return new EventCall(m_Target, method);
                case ListenerMode.ObjectArgument:
                    return CreateObjectCall(m_Target, method, m_Arguments);
                case ListenerMode.IntArgument:
                    return new FixedArgumentCall<int>(m_Target, method, m_Arguments.intArgument);
                case ListenerMode.FloatArgument:
                    return new FixedArgumentCall<float>(m_Target, method, m_Arguments.floatArgument);
                case ListenerMode.StringArgument:
                    return new FixedArgumentCall<string>(m_Target, method, m_Arguments.stringArgument);
                case ListenerMode.BoolArgument:
                    return new FixedArgumentCall<bool>(m_Target, method, m_Arguments.boolArgument);
                default:
                    return null;
            }
        }

        // The fixed-argument call is made for the parameter's type at run time; a live object of
        // another type is passed as null, and so is a destroyed one, which the constructor could not take.
        static EventCallBase CreateObjectCall(Object target, MethodInfo method, ListenerArguments arguments)
        {
            Type type = arguments.ObjectArgumentType();
            Type callType = typeof(FixedArgumentCall<>).MakeGenericType(type);
            ConstructorInfo constructor = callType.GetConstructor(new[] {typeof(Object), typeof(MethodInfo), type});
            Object argument = arguments.objectArgument;
            if ((object)argument != null && !type.IsAssignableFrom(argument.GetType()))
                argument = null;
            return constructor.Invoke(new object[] {target, method, argument}) as EventCallBase;
        }
    }

    // The stored listeners of one event.
    [Serializable]
    internal class PersistentListenerGroup
    {
        [SerializeField] [FormerlySerializedAs("m_Listeners")]
        List<PersistentListener> m_Entries = new List<PersistentListener>();

        // Invalid, switched-off and unresolvable listeners are skipped without a trace.
        public void BuildCalls(EventCallList calls, KestuEventBase theEvent)
        {
            foreach (PersistentListener listener in m_Entries)
            {
                if (listener.IsValid())
                {
                    EventCallBase call = listener.CreateRuntimeCall(theEvent);
                    if (call != null)
                        calls.AddPersistentCall(call);
                }
            }
        }
    }
}
