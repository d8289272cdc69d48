using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // One key of a curve, laid out as the native curve stores it (28 bytes).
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
            m_InWeight = 0.0f;
            m_OutWeight = 0.0f;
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

        // A curve with the given key or keys: one key when the times are equal (a NaN time
        // never is), else a straight line between the two.
        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            if (timeStart == timeEnd)
                return new AnimationCurve(new Keyframe(timeStart, valueStart));
            float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0.0f, slope), new Keyframe(timeEnd, valueEnd, slope, 0.0f));
        }

        public static AnimationCurve Constant(float timeStart, float timeEnd, float value)
        {
            return Linear(timeStart, value, timeEnd, value);
        }

        // As Linear with flat ends.
        public static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            if (timeStart == timeEnd)
                return new AnimationCurve(new Keyframe(timeStart, valueStart));
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0.0f, 0.0f), new Keyframe(timeEnd, valueEnd, 0.0f, 0.0f));
        }

        public override bool Equals(object o)
        {
            if (ReferenceEquals(o, null))
                return false;
            if (ReferenceEquals(this, o))
                return true;
            if (o.GetType() != GetType())
                return false;
            return Equals((AnimationCurve)o);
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

    // The base of script objects that point at native data by a raw pointer without being
    // engine objects; a zero pointer is a dead reference, equal to null.
    [StructLayout(LayoutKind.Sequential)]
    public class TrackedReference
    {
        internal IntPtr m_Ptr;

        protected TrackedReference()
        {
        }

        public static bool operator==(TrackedReference x, TrackedReference y)
        {
            object xo = x;
            object yo = y;
            if (yo == null && xo == null)
                return true;
            if (yo == null)
                return x.m_Ptr == IntPtr.Zero;
            if (xo == null)
                return y.m_Ptr == IntPtr.Zero;
            return x.m_Ptr == y.m_Ptr;
        }

        public static bool operator!=(TrackedReference x, TrackedReference y)
        {
            return !(x == y);
        }

        public override bool Equals(object o)
        {
            return (o as TrackedReference) == this;
        }

        public override int GetHashCode()
        {
            return (int)m_Ptr.ToInt64();
        }
    }
}
