using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A 2D collider of free outlines; added next to a sprite renderer it takes the sprite's outline.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class PolygonCollider2D : Collider2D
    {
    }
}
