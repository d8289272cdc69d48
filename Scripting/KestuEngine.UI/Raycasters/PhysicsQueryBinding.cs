using System;
using System.Reflection;

namespace KestuEngine.UI
{
    // The engine's physics ray queries, found by reflection once, so that the UI runs whether or
    // not a physics module is part of the application. An entry is null when its module or
    // method is absent; absence is not an error and logs nothing.
    public class PhysicsQueryBinding
    {
        const string kPhysicsType = "KestuEngine.Physics, KestuEngine.PhysicsModule";
        const string kPhysics2DType = "KestuEngine.Physics2D, KestuEngine.Physics2DModule";

        // One delegate type per query signature; the ray queries of both kinds share their
        // shape, so those two are generic over the hit record (the raycasters share one loop).
        public delegate bool Raycast3DCallback(Ray ray, out RaycastHit hit, float maxDistance, int layerMask);
        public delegate RaycastHit2D Raycast2DCallback(Vector2 origin, Vector2 direction, float distance, int layerMask);
        public delegate THit[] HitsAlongRayCallback<THit>(Ray ray, float distance, int layerMask);
        public delegate int HitsIntoBufferCallback<THit>(Ray ray, THit[] results, float distance, int layerMask);

        static PhysicsQueryBinding s_Instance = null;

        // The nearest 3D hit along a ray, every 3D hit, and the 3D hits written into a buffer.
        public readonly Raycast3DCallback raycast;
        public readonly HitsAlongRayCallback<RaycastHit> raycastAll;
        public readonly HitsIntoBufferCallback<RaycastHit> raycastNonAlloc;
        // The nearest 2D hit along a 2D ray, every 2D collider a 3D ray crosses, and the same
        // written into a buffer.
        public readonly Raycast2DCallback raycast2D;
        public readonly HitsAlongRayCallback<RaycastHit2D> getRayIntersectionAll;
        public readonly HitsIntoBufferCallback<RaycastHit2D> getRayIntersectionNonAlloc;

        public static PhysicsQueryBinding Instance
        {
            get
            {
                if (s_Instance == null)
                    s_Instance = new PhysicsQueryBinding(kPhysicsType, kPhysics2DType);
                return s_Instance;
            }
        }

        // The classes are named with their assemblies: a module the application lacks leaves its
        // queries null.
        internal PhysicsQueryBinding(string physicsType, string physics2DType)
        {
            Type physics = Type.GetType(physicsType, false);
            Type physics2D = Type.GetType(physics2DType, false);
            raycast = Bind<Raycast3DCallback>(physics, "Raycast", typeof(Ray), typeof(RaycastHit).MakeByRefType(), typeof(float), typeof(int));
            raycast2D = Bind<Raycast2DCallback>(physics2D, "Raycast", typeof(Vector2), typeof(Vector2), typeof(float), typeof(int));
            raycastAll = Bind<HitsAlongRayCallback<RaycastHit>>(physics, "RaycastAll", typeof(Ray), typeof(float), typeof(int));
            getRayIntersectionAll = Bind<HitsAlongRayCallback<RaycastHit2D>>(physics2D, "GetRayIntersectionAll", typeof(Ray), typeof(float), typeof(int));
            getRayIntersectionNonAlloc = Bind<HitsIntoBufferCallback<RaycastHit2D>>(physics2D, "GetRayIntersectionNonAlloc",
                typeof(Ray), typeof(RaycastHit2D[]), typeof(float), typeof(int));
            raycastNonAlloc = Bind<HitsIntoBufferCallback<RaycastHit>>(physics, "RaycastNonAlloc", typeof(Ray), typeof(RaycastHit[]), typeof(float), typeof(int));
        }

        // A method of another return type fails the delegate's creation: a cast error, not a
        // quiet null.
        static T Bind<T>(Type type, string name, params Type[] parameters) where T : class
        {
            if (type == null)
                return null;
            MethodInfo method = type.GetMethod(name, BindingFlags.Public | BindingFlags.Static, null, parameters, null);
            if (method == null)
                return null;
            return (T)(object)Delegate.CreateDelegate(typeof(T), method);
        }
    }
}
