using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The base of the components that draw; nothing is drawn yet.
    [StructLayout(LayoutKind.Sequential)]
    public class Renderer : Component
    {
    }

    // A sprite asset.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Sprite : Object
    {
        private Sprite() {}
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class SpriteRenderer : Renderer
    {
        public extern Sprite sprite
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // A trail behind a moving object: its colours, widths and lifetime; no trail is built yet.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TrailRenderer : Renderer
    {
        // A copy: change it and set it back.
        public Gradient colorGradient
        {
            get { return GetColorGradientCopy(); }
            set { SetColorGradient(value); }
        }

        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float minVertexDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float startWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float endWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool emitting { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Gradient GetColorGradientCopy();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorGradient(Gradient gradient);
    }
}
