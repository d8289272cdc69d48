using System;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // An axis-aligned rectangle: position and size, the size possibly negative. Contains and
    // Overlaps are half-open, so a rectangle with a negative size contains nothing. == and
    // Equals are both exact; == follows IEEE (NaN unequal), Equals the runtime's float equality
    // (NaN equal to NaN). The hash is over raw float bits (see FloatHash).
    [StructLayout(LayoutKind.Sequential)]
    public struct Rect : IEquatable<Rect>
    {
        float m_XMin;
        float m_YMin;
        float m_Width;
        float m_Height;

        public Rect(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public Rect(Vector2 position, Vector2 size)
        {
            m_XMin = position.x;
            m_YMin = position.y;
            m_Width = size.x;
            m_Height = size.y;
        }

        public Rect(Rect source)
        {
            m_XMin = source.m_XMin;
            m_YMin = source.m_YMin;
            m_Width = source.m_Width;
            m_Height = source.m_Height;
        }

        public static Rect zero
        {
            get { return new Rect(0.0f, 0.0f, 0.0f, 0.0f); }
        }

        public static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax)
        {
            return new Rect(xmin, ymin, xmax - xmin, ymax - ymin);
        }

        // Setting x or y moves the rectangle, keeping its size.
        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }

        public Vector2 position { get { return new Vector2(m_XMin, m_YMin); } }
        public Vector2 min { get { return new Vector2(m_XMin, m_YMin); } }
        public Vector2 size { get { return new Vector2(m_Width, m_Height); } }
        public Vector2 center { get { return new Vector2(m_XMin + m_Width * 0.5f, m_YMin + m_Height * 0.5f); } }
        public Vector2 max { get { return new Vector2(m_XMin + m_Width, m_YMin + m_Height); } }

        // Setting a near edge keeps the far one.
        public float xMin
        {
            get { return m_XMin; }
            set
            {
                float oldXMax = xMax;
                m_XMin = value;
                m_Width = oldXMax - m_XMin;
            }
        }

        public float yMin
        {
            get { return m_YMin; }
            set
            {
                float oldYMax = yMax;
                m_YMin = value;
                m_Height = oldYMax - m_YMin;
            }
        }

        // Setting a far edge keeps the near one.
        public float xMax
        {
            get { return m_XMin + m_Width; }
            set { m_Width = value - m_XMin; }
        }

        public float yMax
        {
            get { return m_YMin + m_Height; }
            set { m_Height = value - m_YMin; }
        }

        public bool Contains(Vector2 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }

        // z is ignored.
        public bool Contains(Vector3 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }

        // The same area with non-negative sizes.
        public static Rect OrderMinMax(Rect rect)
        {
            if (rect.m_XMin > rect.xMax)
            {
                float far = rect.xMax;
                rect.m_Width = rect.m_XMin - far;
                rect.m_XMin = far;
            }
            if (rect.m_YMin > rect.yMax)
            {
                float far = rect.yMax;
                rect.m_Height = rect.m_YMin - far;
                rect.m_YMin = far;
            }
            return rect;
        }

        // Touching edges do not overlap.
        public bool Overlaps(Rect other)
        {
            return other.xMax > xMin && other.xMin < xMax && other.yMax > yMin && other.yMin < yMax;
        }

        // With allowInverse, rectangles of negative size count by the area they span.
        public bool Overlaps(Rect other, bool allowInverse)
        {
            Rect self = this;
            if (allowInverse)
            {
                self = OrderMinMax(self);
                other = OrderMinMax(other);
            }
            return self.Overlaps(other);
        }

        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return lhs.m_XMin == rhs.m_XMin && lhs.m_YMin == rhs.m_YMin && lhs.m_Width == rhs.m_Width && lhs.m_Height == rhs.m_Height;
        }

        public static bool operator !=(Rect lhs, Rect rhs)
        {
            return !(lhs == rhs);
        }

        public override int GetHashCode()
        {
            return FloatHash.Of(m_XMin) ^ (FloatHash.Of(m_Width) << 2) ^ (FloatHash.Of(m_YMin) >> 2) ^ (FloatHash.Of(m_Height) >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            return Equals((Rect)other);
        }

        public bool Equals(Rect other)
        {
            return m_XMin.Equals(other.m_XMin) && m_YMin.Equals(other.m_YMin) && m_Width.Equals(other.m_Width) && m_Height.Equals(other.m_Height);
        }

        public override string ToString()
        {
            return KestuString.Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", m_XMin, m_YMin, m_Width, m_Height);
        }
    }
}
