using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The 2D physics settings scripts read, the queries of the default scene, and the step by
    // hand of the default scene while automatic simulation is off.
    public class Physics2D
    {
        // Every layer but "Ignore Raycast" (layer 2).
        public const int DefaultRaycastLayers = -5;

        public static extern bool queriesHitTriggers
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool autoSimulation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Read anew by every call: the scene made at start-up.
        public static PhysicsScene2D defaultPhysicsScene
        {
            get { PhysicsScene2D scene; get_defaultPhysicsScene_Injected(out scene); return scene; }
        }

        // One step of step seconds; false (with a warning) while automatic simulation runs.
        public static bool Simulate(float step)
        {
            return Simulate_Internal(defaultPhysicsScene, step);
        }

        internal static bool Simulate_Internal(PhysicsScene2D scene, float step)
        {
            return Simulate_Internal_Injected(ref scene, step);
        }

        // The nearest hit along the ray (all zero when none).
        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction)
        {
            return defaultPhysicsScene.Raycast(origin, direction, float.PositiveInfinity, DefaultRaycastLayers);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance)
        {
            return defaultPhysicsScene.Raycast(origin, direction, distance, DefaultRaycastLayers);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask)
        {
            return Raycast(origin, direction, distance, layerMask, float.NegativeInfinity, float.PositiveInfinity);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask, float minDepth)
        {
            return Raycast(origin, direction, distance, layerMask, minDepth, float.PositiveInfinity);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask, float minDepth, float maxDepth)
        {
            ContactFilter2D filter = ContactFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return PhysicsScene2D.Raycast_Internal(defaultPhysicsScene, origin, direction, distance, filter);
        }

        // At most results.Length hits, nearest first, into the caller's array; returns how many.
        // The filter goes to the query as given.
        public static int Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results)
        {
            return Raycast(origin, direction, contactFilter, results, float.PositiveInfinity);
        }

        public static int Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance)
        {
            return PhysicsScene2D.RaycastNonAlloc_Internal(defaultPhysicsScene, origin, direction, distance, contactFilter, results);
        }

        // Where a 3D ray meets the 2D colliders at their depths, in the order it reaches them.
        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray)
        {
            return GetRayIntersectionAll(ray, float.PositiveInfinity, DefaultRaycastLayers);
        }

        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance)
        {
            return GetRayIntersectionAll(ray, distance, DefaultRaycastLayers);
        }

        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance, int layerMask)
        {
            return GetRayIntersectionAll_Internal(defaultPhysicsScene, ray.origin, ray.direction, distance, layerMask);
        }

        internal static RaycastHit2D[] GetRayIntersectionAll_Internal(PhysicsScene2D scene, Vector3 origin, Vector3 direction, float distance, int layerMask)
        {
            return GetRayIntersectionAll_Internal_Injected(ref scene, ref origin, ref direction, distance, layerMask);
        }

        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results)
        {
            return defaultPhysicsScene.GetRayIntersection(ray, float.PositiveInfinity, results, DefaultRaycastLayers);
        }

        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance)
        {
            return defaultPhysicsScene.GetRayIntersection(ray, distance, results, DefaultRaycastLayers);
        }

        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance, int layerMask)
        {
            return defaultPhysicsScene.GetRayIntersection(ray, distance, results, layerMask);
        }

        // The collider with the lowest depth that contains the point, or null.
        public static Collider2D OverlapPoint(Vector2 point, int layerMask)
        {
            ContactFilter2D filter = ContactFilter2D.CreateLegacyFilter(layerMask, float.NegativeInfinity, float.PositiveInfinity);
            return PhysicsScene2D.OverlapPoint_Internal(defaultPhysicsScene, point, filter);
        }

        // Every collider overlapping the box (angle in degrees), lowest depth first.
        public static Collider2D[] OverlapBoxAll(Vector2 point, Vector2 size, float angle, int layerMask)
        {
            ContactFilter2D filter = ContactFilter2D.CreateLegacyFilter(layerMask, float.NegativeInfinity, float.PositiveInfinity);
            return OverlapBoxAll_Internal(defaultPhysicsScene, point, size, angle, filter);
        }

        internal static Collider2D[] OverlapBoxAll_Internal(PhysicsScene2D scene, Vector2 point, Vector2 size, float angle, ContactFilter2D contactFilter)
        {
            return OverlapBoxAll_Internal_Injected(ref scene, ref point, ref size, angle, ref contactFilter);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool Simulate_Internal_Injected(ref PhysicsScene2D scene, float step);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void get_defaultPhysicsScene_Injected(out PhysicsScene2D scene);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern RaycastHit2D[] GetRayIntersectionAll_Internal_Injected(ref PhysicsScene2D scene, ref Vector3 origin, ref Vector3 direction, float distance, int layerMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Collider2D[] OverlapBoxAll_Internal_Injected(ref PhysicsScene2D scene, ref Vector2 point, ref Vector2 size, float angle, ref ContactFilter2D contactFilter);
    }
}
