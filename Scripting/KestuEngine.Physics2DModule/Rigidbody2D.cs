using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    public enum RigidbodyType2D
    {
        Dynamic = 0,
        Kinematic = 1,
        Static = 2,
    }

    // The body of a game object in its scene's 2D physics world. A destroyed body raises
    // NullReferenceException; a static one refuses motion with a warning.
    [StructLayout(LayoutKind.Sequential)]
    public class Rigidbody2D : Component
    {
        public Vector2 position
        {
            get { Vector2 value; get_position_Injected(out value); return value; }
        }

        public Vector2 velocity
        {
            set { set_velocity_Injected(ref value); }
        }

        // Degrees per second.
        public extern float angularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern RigidbodyType2D bodyType
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Switched on, the body takes its Transform's pose.
        public extern bool simulated
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The body reaches the position in the next step.
        public void MovePosition(Vector2 position)
        {
            MovePosition_Injected(ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void get_position_Injected(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void MovePosition_Injected(ref Vector2 position);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void set_velocity_Injected(ref Vector2 value);
    }
}
