using System.Runtime.InteropServices;

namespace KestuEngine
{
    // An origin and a unit direction; a zero or tiny direction stays zero, so every point of
    // such a ray is its origin.
    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = direction.normalized;
        }

        public Vector3 origin
        {
            get { return m_Origin; }
        }

        public Vector3 direction
        {
            get { return m_Direction; }
        }

        public Vector3 GetPoint(float distance)
        {
            return m_Origin + m_Direction * distance;
        }

        public override string ToString()
        {
            return KestuString.Format("Origin: {0}, Dir: {1}", m_Origin, m_Direction);
        }
    }
}
