using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The points p with Dot(normal, p) + distance == 0, normal of unit length.
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        internal Vector3 m_Normal;
        internal float m_Distance;

        public Plane(Vector3 inNormal, Vector3 inPoint)
        {
            m_Normal = Vector3.Normalize(inNormal);
            m_Distance = -Vector3.Dot(m_Normal, inPoint);
        }

        // Where the ray meets the plane, as a distance along it. A ray parallel to the plane gives
        // 0 and false; a hit behind the origin gives false with a negative distance.
        public bool Raycast(Ray ray, out float enter)
        {
            float vdot = Vector3.Dot(ray.direction, m_Normal);
            float ndot = -Vector3.Dot(ray.origin, m_Normal) - m_Distance;
            if (Mathf.Approximately(vdot, 0.0f))
            {
                enter = 0.0f;
                return false;
            }
            enter = ndot / vdot;
            return enter > 0.0f;
        }

        public override string ToString()
        {
            return KestuString.Format("(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})", m_Normal.x, m_Normal.y, m_Normal.z, m_Distance);
        }
    }
}
