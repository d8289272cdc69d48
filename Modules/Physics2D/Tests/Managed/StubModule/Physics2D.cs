using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // A 2D module assembly that lacks the hit record: the two calls of the module's class that a
    // query needs, the record's array seen as a plain array, and the scene handle (one int).
    public static class Physics2D
    {
        public static extern bool queriesHitTriggers
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Array GetRayIntersectionAll_Internal_Injected(ref PhysicsScene2D scene, ref Vector3 origin, ref Vector3 direction,
            float distance, int layerMask);
    }

    public struct PhysicsScene2D
    {
        public int handle;
    }
}
