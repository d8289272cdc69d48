using System.Runtime.InteropServices;

namespace KestuEngine
{
    // One hit of a 3D ray query, filled by native code in this order (44 bytes). The collider is
    // kept as its instance ID: 0 when nothing was hit.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        uint m_FaceID;
        float m_Distance;
        Vector2 m_UV;
        int m_Collider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }

        // Null for an ID that no longer names a live 3D collider.
        public Collider collider
        {
            get { return Object.FindObjectFromInstanceID(m_Collider) as Collider; }
        }
    }
}
