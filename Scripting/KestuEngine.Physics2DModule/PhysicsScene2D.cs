using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A 2D physics scene, named by its handle: equal handles are the same scene.
    [StructLayout(LayoutKind.Sequential)]
    public struct PhysicsScene2D
    {
        private int m_Handle;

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
    }
}
