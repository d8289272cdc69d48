using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // The base of the components that draw: sorting layer and order, enabling, the first material
    // and the world bounds.
    [StructLayout(LayoutKind.Sequential)]
    public class Renderer : Component
    {
        // The unique ID of the sorting layer (SortingLayer.NameToID); 0 is the default layer.
        public extern int sortingLayerID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The order within the layer, kept to 16 bits.
        public extern int sortingOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The first material; a renderer without materials gets one slot.
        public Material material { set { SetMaterial(value); } }

        // The world-space bounds, brought up to date first.
        public Bounds bounds
        {
            get
            {
                Bounds result;
                get_bounds_Injected(out result);
                return result;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterial(Material material);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_bounds_Injected(out Bounds ret);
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
