using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A box-shaped 2D collider (1 x 1 unless its stored size says otherwise).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class BoxCollider2D : Collider2D
    {
    }
}
