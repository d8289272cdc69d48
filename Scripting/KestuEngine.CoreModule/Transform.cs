using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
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
}
