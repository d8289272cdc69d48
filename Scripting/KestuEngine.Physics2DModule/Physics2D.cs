using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The 2D physics settings scripts read, and the step by hand of the default scene while
    // automatic simulation is off.
    public class Physics2D
    {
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

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool Simulate_Internal_Injected(ref PhysicsScene2D scene, float step);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void get_defaultPhysicsScene_Injected(out PhysicsScene2D scene);
    }
}
