using System;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // An axis-aligned box: its center and its extents (half its size). == compares both vectors
    // tolerantly, Equals exactly.
    [StructLayout(LayoutKind.Sequential)]
    public struct Bounds : IEquatable<Bounds>
    {
        Vector3 m_Center;
        Vector3 m_Extents;

        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = size * 0.5f;
        }

        public Vector3 center
        {
            get { return m_Center; }
            set { m_Center = value; }
        }

        public Vector3 extents
        {
            get { return m_Extents; }
            set { m_Extents = value; }
        }

        public Vector3 size
        {
            get { return m_Extents * 2.0f; }
            set { m_Extents = value * 0.5f; }
        }

        public Vector3 min
        {
            get { return m_Center - m_Extents; }
        }

        public Vector3 max
        {
            get { return m_Center + m_Extents; }
        }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            m_Extents = (max - min) * 0.5f;
            m_Center = min + m_Extents;
        }

        // Grows the box to take the point in.
        public void Encapsulate(Vector3 point)
        {
            SetMinMax(Vector3.Min(min, point), Vector3.Max(max, point));
        }

        public static bool operator ==(Bounds lhs, Bounds rhs)
        {
            return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents;
        }

        public static bool operator !=(Bounds lhs, Bounds rhs)
        {
            return !(lhs == rhs);
        }

        public override int GetHashCode()
        {
            return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2);
        }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            return Equals((Bounds)other);
        }

        public bool Equals(Bounds other)
        {
            return m_Center.Equals(other.m_Center) && m_Extents.Equals(other.m_Extents);
        }

        public override string ToString()
        {
            return KestuString.Format("Center: {0}, Extents: {1}", m_Center, m_Extents);
        }
    }
}
