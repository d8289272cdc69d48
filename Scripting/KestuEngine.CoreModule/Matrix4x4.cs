using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Column-major, as native code keeps it: mRC is row R, column C.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;

        public Vector3 MultiplyPoint3x4(Vector3 point)
        {
            return new Vector3(m00 * point.x + m01 * point.y + m02 * point.z + m03,
                m10 * point.x + m11 * point.y + m12 * point.z + m13,
                m20 * point.x + m21 * point.y + m22 * point.z + m23);
        }
    }
}
