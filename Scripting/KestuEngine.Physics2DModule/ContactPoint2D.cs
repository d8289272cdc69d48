using System.Runtime.InteropServices;

namespace KestuEngine
{
    // One point of a 2D contact, filled by native code in this order (56 bytes). Colliders and
    // bodies are kept as instance IDs, 0 for none.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint2D
    {
        Vector2 m_Point;
        Vector2 m_Normal;
        Vector2 m_RelativeVelocity;
        float m_Separation;
        float m_NormalImpulse;
        float m_TangentImpulse;
        int m_Collider;
        int m_OtherCollider;
        int m_Rigidbody;
        int m_OtherRigidbody;
        int m_Enabled;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public float separation { get { return m_Separation; } }
        public float normalImpulse { get { return m_NormalImpulse; } }
        public float tangentImpulse { get { return m_TangentImpulse; } }
        public bool enabled { get { return m_Enabled == 1; } }
        public Collider2D collider { get { return Object.FindObjectFromInstanceID(m_Collider) as Collider2D; } }
        public Collider2D otherCollider { get { return Object.FindObjectFromInstanceID(m_OtherCollider) as Collider2D; } }
        public Rigidbody2D rigidbody { get { return Object.FindObjectFromInstanceID(m_Rigidbody) as Rigidbody2D; } }
        public Rigidbody2D otherRigidbody { get { return Object.FindObjectFromInstanceID(m_OtherRigidbody) as Rigidbody2D; } }
    }
}
