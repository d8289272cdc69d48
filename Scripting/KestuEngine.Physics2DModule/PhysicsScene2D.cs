using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A 2D physics scene, named by its handle: equal handles are the same scene. Its queries read
    // the scene's world as it stands; a handle that names no scene answers with no results.
    [StructLayout(LayoutKind.Sequential)]
    public struct PhysicsScene2D
    {
        private int m_Handle;

        public override string ToString()
        {
            return KestuString.Format("({0})", m_Handle);
        }

        public override int GetHashCode()
        {
            return m_Handle;
        }

        public override bool Equals(object other)
        {
            if (other == null || other.GetType() != typeof(PhysicsScene2D))
                return false;
            return Equals((PhysicsScene2D)other);
        }

        public bool Equals(PhysicsScene2D other)
        {
            return m_Handle == other.m_Handle;
        }

        public RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask = Physics2D.DefaultRaycastLayers)
        {
            ContactFilter2D filter = ContactFilter2D.CreateLegacyFilter(layerMask, float.NegativeInfinity, float.PositiveInfinity);
            return Raycast_Internal(this, origin, direction, distance, filter);
        }

        public RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter)
        {
            return Raycast_Internal(this, origin, direction, distance, contactFilter);
        }

        public int Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter, RaycastHit2D[] results)
        {
            return RaycastNonAlloc_Internal(this, origin, direction, distance, contactFilter, results);
        }

        public int GetRayIntersection(Ray ray, float distance, RaycastHit2D[] results, int layerMask = Physics2D.DefaultRaycastLayers)
        {
            return GetRayIntersectionNonAlloc_Internal(this, ray.origin, ray.direction, distance, layerMask, results);
        }

        public Collider2D OverlapPoint(Vector2 point, ContactFilter2D contactFilter)
        {
            return OverlapPoint_Internal(this, point, contactFilter);
        }

        internal static RaycastHit2D Raycast_Internal(PhysicsScene2D physicsScene, Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter)
        {
            RaycastHit2D hit;
            Raycast_Internal_Injected(ref physicsScene, ref origin, ref direction, distance, ref contactFilter, out hit);
            return hit;
        }

        internal static int RaycastNonAlloc_Internal(PhysicsScene2D physicsScene, Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter, RaycastHit2D[] results)
        {
            return RaycastNonAlloc_Internal_Injected(ref physicsScene, ref origin, ref direction, distance, ref contactFilter, results);
        }

        internal static int GetRayIntersectionNonAlloc_Internal(PhysicsScene2D physicsScene, Vector3 origin, Vector3 direction, float distance, int layerMask, RaycastHit2D[] results)
        {
            return GetRayIntersectionNonAlloc_Internal_Injected(ref physicsScene, ref origin, ref direction, distance, layerMask, results);
        }

        internal static Collider2D OverlapPoint_Internal(PhysicsScene2D physicsScene, Vector2 point, ContactFilter2D contactFilter)
        {
            return OverlapPoint_Internal_Injected(ref physicsScene, ref point, ref contactFilter);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Raycast_Internal_Injected(ref PhysicsScene2D physicsScene, ref Vector2 origin, ref Vector2 direction, float distance, ref ContactFilter2D contactFilter, out RaycastHit2D hit);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int RaycastNonAlloc_Internal_Injected(ref PhysicsScene2D physicsScene, ref Vector2 origin, ref Vector2 direction, float distance, ref ContactFilter2D contactFilter, RaycastHit2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int GetRayIntersectionNonAlloc_Internal_Injected(ref PhysicsScene2D physicsScene, ref Vector3 origin, ref Vector3 direction, float distance, int layerMask, RaycastHit2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Collider2D OverlapPoint_Internal_Injected(ref PhysicsScene2D physicsScene, ref Vector2 point, ref ContactFilter2D contactFilter);
    }
}
