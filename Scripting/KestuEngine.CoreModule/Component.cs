using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Anything attached to a game object. The native side creates components; the wrapper only
    // carries Object's native pointer.
    [StructLayout(LayoutKind.Sequential)]
    public class Component : Object
    {
    }

    // A component that can be enabled and disabled.
    [StructLayout(LayoutKind.Sequential)]
    public class Behaviour : Component
    {
    }

    // A named, layered, tagged container of components.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GameObject : Object
    {
    }
}
