using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The 3D collider component that 3D hit records hand back.
    [StructLayout(LayoutKind.Sequential)]
    public class Collider : Component
    {
    }
}
