using System;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // What a receiver of OnCollisionEnter2D, OnCollisionStay2D or OnCollisionExit2D learns of
    // the pair, filled by native code in this order. "collider" is the other side, "otherCollider"
    // the receiver's own; normals point towards the receiver and the relative velocity is the
    // other's relative to its own. With reuse on, one object and one contact array serve every
    // callback: the array may be longer than contactCount.
    [StructLayout(LayoutKind.Sequential)]
    public class Collision2D
    {
        internal int m_Collider;
        internal int m_OtherCollider;
        internal int m_Rigidbody;
        internal int m_OtherRigidbody;
        internal Vector2 m_RelativeVelocity;
        internal int m_Enabled;
        internal int m_ContactCount;
        internal ContactPoint2D[] m_ReusedContacts;
        internal ContactPoint2D[] m_LegacyContacts;

        public Collider2D collider { get { return Object.FindObjectFromInstanceID(m_Collider) as Collider2D; } }
        public Collider2D otherCollider { get { return Object.FindObjectFromInstanceID(m_OtherCollider) as Collider2D; } }
        public Rigidbody2D rigidbody { get { return Object.FindObjectFromInstanceID(m_Rigidbody) as Rigidbody2D; } }
        public Rigidbody2D otherRigidbody { get { return Object.FindObjectFromInstanceID(m_OtherRigidbody) as Rigidbody2D; } }

        public GameObject gameObject
        {
            get
            {
                Rigidbody2D body = rigidbody;
                if (body != null)
                    return body.gameObject;
                Collider2D other = collider;
                return other != null ? other.gameObject : null;
            }
        }

        public Transform transform
        {
            get { GameObject other = gameObject; return other != null ? other.transform : null; }
        }

        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public bool enabled { get { return m_Enabled == 1; } }
        public int contactCount { get { return m_ContactCount; } }

        // Exactly contactCount points: in reuse mode a copy out of the shared array.
        public ContactPoint2D[] contacts
        {
            get
            {
                if (m_LegacyContacts == null)
                {
                    m_LegacyContacts = new ContactPoint2D[m_ContactCount];
                    if (m_ContactCount > 0 && m_ReusedContacts != null)
                        Array.Copy(m_ReusedContacts, m_LegacyContacts, m_ContactCount);
                }
                return m_LegacyContacts;
            }
        }

        ContactPoint2D[] Points { get { return m_ReusedContacts != null ? m_ReusedContacts : m_LegacyContacts; } }

        public ContactPoint2D GetContact(int index)
        {
            if (index < 0 || index >= m_ContactCount)
                throw new ArgumentOutOfRangeException("index", string.Format("Cannot get contact at index {0}. There are {1} contact(s).", index, m_ContactCount));
            return Points[index];
        }

        public int GetContacts(ContactPoint2D[] contacts)
        {
            if (contacts == null)
                throw new ArgumentNullException("contacts", "Cannot get contacts as the provided array is NULL.");
            int count = Math.Min(m_ContactCount, contacts.Length);
            if (count > 0)
                Array.Copy(Points, contacts, count);
            return count;
        }
    }
}
