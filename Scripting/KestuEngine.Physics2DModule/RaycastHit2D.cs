using System.Runtime.InteropServices;

namespace KestuEngine
{
    // One hit of a 2D ray query, filled by native code in this order (36 bytes). The collider is
    // kept as its instance ID: 0 when nothing was hit.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit2D
    {
        Vector2 m_Centroid;
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance;
        float m_Fraction;
        int m_Collider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }

        // Null for an ID that no longer names a live 2D collider.
        public Collider2D collider
        {
            get { return Object.FindObjectFromInstanceID(m_Collider) as Collider2D; }
        }
    }
}
