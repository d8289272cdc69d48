using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A text drawn as a mesh in the scene.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TextMesh : Component
    {
        private TextMesh() {}

        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
