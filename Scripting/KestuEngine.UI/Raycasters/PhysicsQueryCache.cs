using System;
using System.Reflection;

namespace KestuEngine.UI
{
    // The engine's physics ray queries, found by reflection once, so that the UI runs whether or
    // not a physics module is present. An entry is null when its module or method is absent.
    internal class PhysicsQueryCache
    {
        public delegate RaycastHit[] RaycastAllCallback(Ray ray, float distance, int layerMask);
        public delegate int RaycastNonAllocCallback(Ray ray, RaycastHit[] results, float distance, int layerMask);
        public delegate RaycastHit2D[] GetRayIntersectionAllCallback(Ray ray, float distance, int layerMask);
        public delegate int GetRayIntersectionNonAllocCallback(Ray ray, RaycastHit2D[] results, float distance, int layerMask);

        const string kPhysicsType = "KestuEngine.Physics, KestuEngine.PhysicsModule";
        const string kPhysics2DType = "KestuEngine.Physics2D, KestuEngine.Physics2DModule";

        static PhysicsQueryCache s_Instance;

        public readonly RaycastAllCallback raycastAll;
        public readonly RaycastNonAllocCallback raycastNonAlloc;
        public readonly GetRayIntersectionAllCallback getRayIntersectionAll;
        public readonly GetRayIntersectionNonAllocCallback getRayIntersectionNonAlloc;

        public static PhysicsQueryCache Instance
        {
            get
            {
                if (s_Instance == null)
                    s_Instance = new PhysicsQueryCache();
                return s_Instance;
            }
        }

        PhysicsQueryCache()
        {
            Type physics = Type.GetType(kPhysicsType, false);
            raycastAll = Bind<RaycastAllCallback>(physics, "RaycastAll", typeof(Ray), typeof(float), typeof(int));
            raycastNonAlloc = Bind<RaycastNonAllocCallback>(physics, "RaycastNonAlloc", typeof(Ray), typeof(RaycastHit[]), typeof(float), typeof(int));
            Type physics2D = Type.GetType(kPhysics2DType, false);
            getRayIntersectionAll = Bind<GetRayIntersectionAllCallback>(physics2D, "GetRayIntersectionAll", typeof(Ray), typeof(float), typeof(int));
            getRayIntersectionNonAlloc = Bind<GetRayIntersectionNonAllocCallback>(physics2D, "GetRayIntersectionNonAlloc",
                typeof(Ray), typeof(RaycastHit2D[]), typeof(float), typeof(int));
        }

        static T Bind<T>(Type type, string name, params Type[] parameters) where T : class
        {
            if (type == null)
                return null;
            MethodInfo method = type.GetMethod(name, BindingFlags.Public | BindingFlags.Static, null, parameters, null);
            if (method == null)
                return null;
            return Delegate.CreateDelegate(typeof(T), method, false) as T;
        }
    }
}
