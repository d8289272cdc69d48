using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using KestuEngine;
using KestuEngine.Playables;

namespace KestuTests.Director
{
    // What the behaviours were called with, one line per call, taken by the native test.
    public static class CallLog
    {
        static readonly List<string> s_Lines = new List<string>();
        static readonly FieldInfo s_Flags = typeof(BehaviourFrameInfo).GetField("m_Flags", BindingFlags.NonPublic | BindingFlags.Instance);

        public static void Add(string line) { s_Lines.Add(line); }

        public static string Take()
        {
            string text = string.Join("|", s_Lines.ToArray());
            s_Lines.Clear();
            return text;
        }

        public static int Flags(BehaviourFrameInfo info) { return (int)s_Flags.GetValue(info); }

        public static unsafe int FrameInfoSize() { return sizeof(BehaviourFrameInfo); }
    }

    // Overrides none of the methods the graph calls.
    public class SilentBehaviour : PlayableBehaviour
    {
        public override object Clone() { return base.Clone(); }
    }

    public class CountingBase : PlayableBehaviour
    {
        public override void PrepareFrame(Playable playable, BehaviourFrameInfo info) { CallLog.Add(GetType().Name + " PrepareFrame"); }
    }

    public class FirstCounting : CountingBase {}

    public class SecondCounting : CountingBase {}

    public class ThrowingBehaviour : PlayableBehaviour
    {
        public override void PrepareFrame(Playable playable, BehaviourFrameInfo info) { throw new InvalidOperationException("thrown by the behaviour"); }
    }

    // Every method the graph calls, each logged with the frame's flags and delta time.
    public class FullBehaviour : PlayableBehaviour
    {
        static string Describe(string name, BehaviourFrameInfo info)
        {
            return name + " flags=" + CallLog.Flags(info) + " dt=" + info.deltaTime.ToString("F3") + (info.output.GetHandle() == PlayableOutputHandle.Null ? "" : " output");
        }

        void PrepareData(Playable playable, BehaviourFrameInfo info) { CallLog.Add(Describe("PrepareData", info)); }
        void OnBehaviourDelay(Playable playable, BehaviourFrameInfo info) { CallLog.Add(Describe("OnBehaviourDelay", info)); }
        public override void OnBehaviourPlay(Playable playable, BehaviourFrameInfo info) { CallLog.Add(Describe("OnBehaviourPlay", info)); }
        public override void OnBehaviourPause(Playable playable, BehaviourFrameInfo info) { CallLog.Add(Describe("OnBehaviourPause", info)); }
        public override void PrepareFrame(Playable playable, BehaviourFrameInfo info) { CallLog.Add(Describe("PrepareFrame", info)); }
        public override void OnGraphStart(Playable playable) { CallLog.Add("OnGraphStart " + (playable.GetHandle().IsValid() ? "valid" : "invalid")); }
        public override void OnGraphStop(Playable playable) { CallLog.Add("OnGraphStop"); }
        public override void OnPlayableDestroy(Playable playable) { CallLog.Add("OnPlayableDestroy"); }
    }

    public class Marker : INotification
    {
        public PropertyName id { get { return new PropertyName(7); } }
    }

    public class NotifiedComponent : MonoBehaviour, INotificationReceiver
    {
        public void OnNotify(Playable origin, INotification notification, object context)
        {
            CallLog.Add("OnNotify " + name + " " + (origin.GetHandle().IsValid() ? "valid" : "invalid") + " " + notification.GetType().Name + " " + context);
        }
    }

    // A value type inside a behaviour, for field paths.
    public struct Gains
    {
        public int count;
        public float f;
    }

    public class FieldsBehaviour : PlayableBehaviour
    {
        public double before;
        public Gains s;
        public bool flag;
    }

    public static class PlayableProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetInputCount(ref PlayableHandle handle, int count);

        // The exception a negative count raises, or "none".
        public static string TrySetInputCount(PlayableHandle handle, int count)
        {
            try
            {
                SetInputCount(ref handle, count);
                return "none";
            }
            catch (ArgumentException e)
            {
                return e.GetType().Name + " " + e.Message;
            }
        }

        public static string TypeName(PlayableHandle handle) { return handle.GetPlayableType().Name; }
    }
}
