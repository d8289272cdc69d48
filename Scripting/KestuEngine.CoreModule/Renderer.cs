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

        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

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

    // A rectangle of a texture drawn in the world: its pixels per unit, pivot, borders and mesh.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Sprite : Object
    {
        private Sprite() {}

        public Rect rect { get { Rect value; get_rect_Injected(out value); return value; } }
        // Left, bottom, right, top, in pixels.
        public Vector4 border { get { Vector4 value; get_border_Injected(out value); return value; } }
        public extern float pixelsPerUnit { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // In pixels from the rectangle's corner.
        public Vector2 pivot { get { Vector2 value; get_pivot_Injected(out value); return value; } }
        public extern Texture2D texture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Texture2D associatedAlphaSplitTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Local bounds in world units.
        public Bounds bounds { get { Bounds value; get_bounds_Injected(out value); return value; } }
        public bool packed { get { return GetPacked() == 1; } }
        public int packingMode { get { return GetPackingMode(); } }

        // A tightly packed sprite has no rectangle of its own in its texture.
        public Rect textureRect
        {
            get
            {
                if (GetPacked() == 1 && GetPackingMode() != 1)
                    return new Rect(0, 0, 0, 0);
                return GetTextureRect();
            }
        }

        // New arrays on every read.
        public extern Vector2[] vertices { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ushort[] triangles { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Vector2[] uv { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        internal Rect GetTextureRect() { Rect value; GetTextureRect_Injected(out value); return value; }
        internal Vector4 GetInnerUVs() { Vector4 value; GetInnerUVs_Injected(out value); return value; }
        internal Vector4 GetOuterUVs() { Vector4 value; GetOuterUVs_Injected(out value); return value; }
        internal Vector4 GetPadding() { Vector4 value; GetPadding_Injected(out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetPackingMode();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetPacked();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_rect_Injected(out Rect ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_border_Injected(out Vector4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_pivot_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_bounds_Injected(out Bounds ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetTextureRect_Injected(out Rect ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetInnerUVs_Injected(out Vector4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetOuterUVs_Injected(out Vector4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetPadding_Injected(out Vector4 ret);
    }

    // The sprite measures the canvas images read.
    public static class SpriteDataUtility
    {
        public static Vector4 GetInnerUV(Sprite sprite) { return sprite.GetInnerUVs(); }
        public static Vector4 GetOuterUV(Sprite sprite) { return sprite.GetOuterUVs(); }
        public static Vector4 GetPadding(Sprite sprite) { return sprite.GetPadding(); }
        // Left plus right and bottom plus top borders.
        public static Vector2 GetMinSize(Sprite sprite)
        {
            Vector2 size;
            size.x = sprite.border.x + sprite.border.z;
            size.y = sprite.border.y + sprite.border.w;
            return size;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class SpriteRenderer : Renderer
    {
        // Setting the shown sprite again does nothing; the first sprite of a renderer without
        // one sets the size to the sprite's size in world units.
        public extern Sprite sprite
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The drawing size in world units.
        public Vector2 size
        {
            get { Vector2 value; get_size_Injected(out value); return value; }
            set { set_size_Injected(ref value); }
        }

        // The tint.
        public Color color
        {
            get { Color value; get_color_Injected(out value); return value; }
            set { set_color_Injected(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_size_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_size_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_color_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_color_Injected(ref Color value);
    }

    // A trail behind a moving object: its colours, widths, lifetime and points.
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
        public extern int positionCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // An index outside the trail's points is logged and changes nothing.
        public void SetPosition(int index, Vector3 position) { SetPosition_Injected(index, ref position); }

        // An index outside the trail's points is logged and gives the zero vector.
        public Vector3 GetPosition(int index)
        {
            Vector3 value;
            GetPosition_Injected(index, out value);
            return value;
        }

        // Removes every point.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();

        [MethodImpl(MethodImplOptions.InternalCall)] extern Gradient GetColorGradientCopy();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorGradient(Gradient gradient);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPosition_Injected(int index, ref Vector3 position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPosition_Injected(int index, out Vector3 ret);
    }
}
