using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct GradientColorKey
    {
        public Color color;
        public float time;

        public GradientColorKey(Color col, float time)
        {
            color = col;
            this.time = time;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GradientAlphaKey
    {
        public float alpha;
        public float time;

        public GradientAlphaKey(float alpha, float time)
        {
            this.alpha = alpha;
            this.time = time;
        }
    }

    // Colour over time in a native gradient of up to 8 colour and 8 alpha keys (native code
    // reads m_Ptr at byte 16); the gradient goes with the object, from the finaliser. Two
    // gradients are Equals when their keys are, by the native comparison.
    [StructLayout(LayoutKind.Sequential)]
    public class Gradient : IEquatable<Gradient>
    {
        internal IntPtr m_Ptr;

        public Gradient()
        {
            m_Ptr = Init();
        }

        ~Gradient()
        {
            if (m_Ptr != IntPtr.Zero)
                Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_Equals(IntPtr other);

        public extern GradientColorKey[] colorKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern GradientAlphaKey[] alphaKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void SetKeys(GradientColorKey[] colorKeys, GradientAlphaKey[] alphaKeys)
        {
            this.colorKeys = colorKeys;
            this.alphaKeys = alphaKeys;
        }

        public override bool Equals(object o)
        {
            if (ReferenceEquals(o, null))
                return false;
            if (ReferenceEquals(this, o))
                return true;
            if (o.GetType() != GetType())
                return false;
            return Equals((Gradient)o);
        }

        public bool Equals(Gradient other)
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
