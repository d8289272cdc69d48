using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The 2D collider component that hit records and point queries hand back.
    [StructLayout(LayoutKind.Sequential)]
    public class Collider2D : Behaviour
    {
    }
}
