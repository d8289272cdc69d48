using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.Events;

namespace KestuBench
{
    // Events against the runtime's multicast delegates doing the same calls.
    public static partial class ManagedLoops
    {
        static int s_Heard;
        static readonly KestuEvent[] s_Events = {new KestuEvent(), new KestuEvent(), new KestuEvent()};
        static readonly Action[] s_Actions = new Action[3];
        static readonly KestuEvent<float> s_FloatEvent = new KestuEvent<float>();
        static Action<float> s_FloatAction;
        static KestuEvent s_PersistentEvent;

        static void Hear() { s_Heard++; }
        static void HearFloat(float value) { s_Heard += (int)value; }

        // Events and delegates with 0, 1 and 8 listeners; a float event with one typed listener;
        // an event with one stored listener (the game object's SetActive(true)).
        public static void PrepareEvents(GameObject target)
        {
            int[] listeners = {0, 1, 8};
            for (int i = 0; i < listeners.Length; i++)
            {
                for (int l = 0; l < listeners[i]; l++)
                {
                    s_Events[i].AddListener(Hear);
                    s_Actions[i] += Hear;
                }
            }
            s_FloatEvent.AddListener(HearFloat);
            s_FloatAction += HearFloat;

            const BindingFlags Fields = BindingFlags.Instance | BindingFlags.NonPublic;
            var listener = new PersistentListener();
            typeof(PersistentListener).GetField("m_Target", Fields).SetValue(listener, target);
            typeof(PersistentListener).GetField("m_MethodName", Fields).SetValue(listener, "SetActive");
            typeof(PersistentListener).GetField("m_Mode", Fields).SetValue(listener, ListenerMode.BoolArgument);
            typeof(ListenerArguments).GetField("m_BoolArgument", Fields).SetValue(listener.arguments, true);
            s_PersistentEvent = new KestuEvent();
            object group = typeof(KestuEventBase).GetField("m_PersistentGroup", Fields).GetValue(s_PersistentEvent);
            group.GetType().GetField("m_Entries", Fields).SetValue(group, new List<PersistentListener> {listener});
        }

        static int InvokeEvent(int index, int count)
        {
            KestuEvent theEvent = s_Events[index];
            for (int i = 0; i < count; i++)
                theEvent.Invoke();
            return s_Heard;
        }

        static int InvokeAction(int index, int count)
        {
            Action action = s_Actions[index];
            for (int i = 0; i < count; i++)
            {
                if (action != null)
                    action();
            }
            return s_Heard;
        }

        public static int EventInvoke0(int count) { return InvokeEvent(0, count); }
        public static int EventInvoke1(int count) { return InvokeEvent(1, count); }
        public static int EventInvoke8(int count) { return InvokeEvent(2, count); }
        public static int ActionInvoke0(int count) { return InvokeAction(0, count); }
        public static int ActionInvoke1(int count) { return InvokeAction(1, count); }
        public static int ActionInvoke8(int count) { return InvokeAction(2, count); }

        public static int FloatEventInvoke(int count)
        {
            for (int i = 0; i < count; i++)
                s_FloatEvent.Invoke(0.5f);
            return s_Heard;
        }

        public static int FloatActionInvoke(int count)
        {
            Action<float> action = s_FloatAction;
            for (int i = 0; i < count; i++)
                action(0.5f);
            return s_Heard;
        }

        // The stored listener bound again on every invocation: the read callback drops the built
        // calls.
        public static int PersistentBuild(int count)
        {
            var receiver = (ISerializationCallbackReceiver)s_PersistentEvent;
            for (int i = 0; i < count; i++)
            {
                receiver.OnAfterDeserialize();
                s_PersistentEvent.Invoke();
            }
            return count;
        }
    }
}
