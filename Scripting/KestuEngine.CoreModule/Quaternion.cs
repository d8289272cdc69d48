using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity
        {
            get { return new Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }
        }

        // The conjugate: the inverse of a unit quaternion.
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion result;
            Inverse_Injected(ref rotation, out result);
            return result;
        }

        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion result;
            AngleAxis_Injected(angle, ref axis, out result);
            return result;
        }

        public static Quaternion Euler(float x, float y, float z)
        {
            const float degreesToRadians = (float)(System.Math.PI / 180.0);
            Vector3 radians = new Vector3(x * degreesToRadians, y * degreesToRadians, z * degreesToRadians);
            Quaternion result;
            Internal_FromEulerRad_Injected(ref radians, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Inverse_Injected(ref Quaternion rotation, out Quaternion ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_FromEulerRad_Injected(ref Vector3 euler, out Quaternion ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void AngleAxis_Injected(float angle, ref Vector3 axis, out Quaternion ret);
    }
}
