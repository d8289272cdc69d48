// Stand-in of the engine's core managed module for native tests: the classes and members the
// native side looks up by name, with the same names and layouts as the real module.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Native code writes m_CachedPtr at offset 16: the layout must stay sequential.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
#pragma warning disable 0649
        internal IntPtr m_CachedPtr;
#pragma warning restore 0649
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Component : Object
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Transform : Component
    {
        public Vector3 position
        {
            get { Vector3 value; get_position_Injected(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void get_position_Injected(out Vector3 ret);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3
    {
        public float x;
        public float y;
        public float z;

        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }
    }
}
