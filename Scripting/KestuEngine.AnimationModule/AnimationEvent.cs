using System.Runtime.InteropServices;

namespace KestuEngine
{
    // What the animator tells an event's receiver about the firing state (36 bytes, filled by
    // the engine).
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorStateInfo
    {
        internal int m_Name;
        internal int m_Path;
        internal int m_FullPath;
        internal float m_NormalizedTime;
        internal float m_Length;
        internal float m_Speed;
        internal float m_SpeedMultiplier;
        internal int m_Tag;
        internal int m_Loop;

        public int fullPathHash { get { return m_FullPath; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
    }

    // The clip that fired an event and its weight.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorClipInfo
    {
        internal int m_ClipInstanceID;
        internal float m_Weight;

        public int clipInstanceID { get { return m_ClipInstanceID; } }
        public float weight { get { return m_Weight; } }
    }

    // A call placed at a time on a clip; the engine fills a new one for each receiving method
    // that takes one. The field order is the engine's.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        internal float m_Time;
        internal string m_FunctionName;
        internal string m_StringParameter;
        internal Object m_ObjectReferenceParameter;
        internal float m_FloatParameter;
        internal int m_IntParameter;
        internal int m_MessageOptions;
        internal int m_Source;
        internal Object m_StateSender;
        internal AnimatorStateInfo m_AnimatorStateInfo;
        internal AnimatorClipInfo m_AnimatorClipInfo;

        public AnimationEvent()
        {
            m_FunctionName = "";
            m_StringParameter = "";
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value; } }
        public string stringParameter { get { return m_StringParameter; } set { m_StringParameter = value; } }
        public float floatParameter { get { return m_FloatParameter; } set { m_FloatParameter = value; } }
        public int intParameter { get { return m_IntParameter; } set { m_IntParameter = value; } }
        public Object objectReferenceParameter { get { return m_ObjectReferenceParameter; } set { m_ObjectReferenceParameter = value; } }
        public bool isFiredByLegacy { get { return m_Source == 1; } }
        public bool isFiredByAnimator { get { return m_Source == 2; } }
        public AnimatorStateInfo animatorStateInfo { get { return m_AnimatorStateInfo; } }
        public AnimatorClipInfo animatorClipInfo { get { return m_AnimatorClipInfo; } }
    }
}
