using System;
using System.Reflection;

namespace KestuEngine.UI
{
    // The engine's physics ray queries, found by reflection once, so that the UI runs whether or
    // not a physics module is present. An entry is null when its module or method is absent.
    internal class PhysicsQueryCache
    {
        const string kPhysicsType = "KestuEngine.Physics, KestuEngine.PhysicsModule";
        const string kPhysics2DType = "KestuEngine.Physics2D, KestuEngine.Physics2DModule";

        static PhysicsQueryCache s_Instance;

        // (ray, length, layer mask) -> every hit; (ray, buffer, length, layer mask) -> the hits
        // written into the buffer.
        public readonly Func<Ray, float, int, RaycastHit[]> raycastAll;
        public readonly Func<Ray, RaycastHit[], float, int, int> raycastNonAlloc;
        public readonly Func<Ray, float, int, RaycastHit2D[]> getRayIntersectionAll;
        public readonly Func<Ray, RaycastHit2D[], float, int, int> getRayIntersectionNonAlloc;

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
            raycastAll = Bind<Func<Ray, float, int, RaycastHit[]>>(physics, "RaycastAll", typeof(Ray), typeof(float), typeof(int));
            raycastNonAlloc = Bind<Func<Ray, RaycastHit[], float, int, int>>(physics, "RaycastNonAlloc",
                typeof(Ray), typeof(RaycastHit[]), typeof(float), typeof(int));
            Type physics2D = Type.GetType(kPhysics2DType, false);
            getRayIntersectionAll = Bind<Func<Ray, float, int, RaycastHit2D[]>>(physics2D, "GetRayIntersectionAll", typeof(Ray), typeof(float), typeof(int));
            getRayIntersectionNonAlloc = Bind<Func<Ray, RaycastHit2D[], float, int, int>>(physics2D, "GetRayIntersectionNonAlloc",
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
