using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;
        int m_WeightedMode;
        float m_InWeight;
        float m_OutWeight;

        public Keyframe(float time, float value)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = 0.0f;
            m_OutTangent = 0.0f;
            m_WeightedMode = 0;
            m_InWeight = 1.0f / 3.0f;
            m_OutWeight = 1.0f / 3.0f;
        }

        public Keyframe(float time, float value, float inTangent, float outTangent) : this(time, value)
        {
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inTangent { get { return m_InTangent; } set { m_InTangent = value; } }
        public float outTangent { get { return m_OutTangent; } set { m_OutTangent = value; } }
    }

    // Keys over time in a native block (native code reads m_Ptr at byte 16); the block goes with
    // the object, from the finaliser.
    [StructLayout(LayoutKind.Sequential)]
    public class AnimationCurve : IEquatable<AnimationCurve>
    {
        internal IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys)
        {
            m_Ptr = Internal_Create(keys);
        }

        public AnimationCurve()
        {
            m_Ptr = Internal_Create(null);
        }

        ~AnimationCurve()
        {
            Internal_Destroy(m_Ptr);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Destroy(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr Internal_Create(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Equals(IntPtr other);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float Evaluate(float time);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Keyframe[] GetKeys();

        public Keyframe[] keys { get { return GetKeys(); } }
        public Keyframe this[int index] { get { return keys[index]; } }
        public extern int length { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public override bool Equals(object o)
        {
            return Equals(o as AnimationCurve);
        }

        public bool Equals(AnimationCurve other)
        {
            if (ReferenceEquals(other, null))
                return false;
            if (ReferenceEquals(this, other) || m_Ptr == other.m_Ptr)
                return true;
            return Internal_Equals(other.m_Ptr);
        }

        public override int GetHashCode()
        {
            return m_Ptr.GetHashCode();
        }
    }
}
