using System;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Four float channels, nominally 0 to 1 but never clamped. == compares as Vector4 does
    // (tolerant), Equals exactly; the hash is the Vector4 one.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color : IEquatable<Color>
    {
        public float r;
        public float g;
        public float b;
        public float a;

        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        public Color(float r, float g, float b) : this(r, g, b, 1.0f)
        {
        }

        // Alpha is interpolated too.
        public static Color Lerp(Color a, Color b, float t)
        {
            t = Mathf.Clamp01(t);
            return new Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
        }

        public static Color operator *(Color a, float b)
        {
            return new Color(a.r * b, a.g * b, a.b * b, a.a * b);
        }

        public static bool operator ==(Color lhs, Color rhs)
        {
            return (Vector4)lhs == (Vector4)rhs;
        }

        public static bool operator !=(Color lhs, Color rhs)
        {
            return !(lhs == rhs);
        }

        public static implicit operator Vector4(Color c)
        {
            return new Vector4(c.r, c.g, c.b, c.a);
        }

        public override int GetHashCode()
        {
            return ((Vector4)this).GetHashCode();
        }

        public override bool Equals(object other)
        {
            if (!(other is Color))
                return false;
            return Equals((Color)other);
        }

        public bool Equals(Color other)
        {
            return r.Equals(other.r) && g.Equals(other.g) && b.Equals(other.b) && a.Equals(other.a);
        }

        public override string ToString()
        {
            return KestuString.Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", r, g, b, a);
        }

        public static Color red { get { return new Color(1.0f, 0.0f, 0.0f, 1.0f); } }
        public static Color green { get { return new Color(0.0f, 1.0f, 0.0f, 1.0f); } }
        public static Color white { get { return new Color(1.0f, 1.0f, 1.0f, 1.0f); } }
        public static Color black { get { return new Color(0.0f, 0.0f, 0.0f, 1.0f); } }
        // Green and blue are the floats nearest 235/255 and 4/255.
        public static Color yellow { get { return new Color(1.0f, 0.921568632f, 0.0156862754f, 1.0f); } }
        public static Color magenta { get { return new Color(1.0f, 0.0f, 1.0f, 1.0f); } }
        public static Color gray { get { return new Color(0.5f, 0.5f, 0.5f, 1.0f); } }
        public static Color clear { get { return new Color(0.0f, 0.0f, 0.0f, 0.0f); } }
    }
}
