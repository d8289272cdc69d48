using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // What one canvas element draws: its mesh, materials, textures, colour and clipping.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CanvasRenderer : Component
    {
        public extern bool hasPopInstruction { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public extern int materialCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int popMaterialCount { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The depth in its canvas; -1 without canvas data.
        public extern int absoluteDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool hasMoved { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool cull
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void SetColor(Color color) { SetColor_Injected(ref color); }

        public Color GetColor()
        {
            Color value;
            GetColor_Injected(out value);
            return value;
        }

        // Clips to the rectangle in canvas space.
        public void EnableRectClipping(Rect rect) { EnableRectClipping_Injected(ref rect); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DisableRectClipping();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaterial(Material material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPopMaterial(Material material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAlphaTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMesh(Mesh mesh);
        // Geometry, materials and textures go.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();

        // One material in the first slot (the slots are grown to one when there are none), with
        // its texture.
        public void SetMaterial(Material material, Texture texture)
        {
            materialCount = Mathf.Max(1, materialCount);
            SetMaterial(material, 0);
            SetTexture(texture);
        }

        // Each attribute list gets that attribute of every vertex in order; the index list becomes
        // 0 .. count - 1.
        public static void SplitUIVertexStreams(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
            List<Vector2> uv1S, List<Vector2> uv2S, List<Vector2> uv3S, List<Vector3> normals, List<Vector4> tangents, List<int> indices)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
            SplitIndicesStreamsInternal(verts, indices);
        }

        public static void SplitUIVertexStreamsNoIndices(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
            List<Vector2> uv0S, List<Vector2> uv1S, List<Vector2> uv2S, List<Vector2> uv3S, List<Vector3> normals, List<Vector4> tangents)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
        }

        // The vertex list becomes one vertex per index, built from the attribute lists there.
        public static void CreateUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
            List<Vector2> uv1S, List<Vector2> uv2S, List<Vector2> uv3S, List<Vector3> normals, List<Vector4> tangents, List<int> indices)
        {
            CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor_Injected(ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void EnableRectClipping_Injected(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SplitUIVertexStreamsInternal(object verts, object positions, object colors, object uv0S, object uv1S, object uv2S,
            object uv3S, object normals, object tangents);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SplitIndicesStreamsInternal(object verts, object indices);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CreateUIVertexStreamInternal(object verts, object positions, object colors, object uv0S, object uv1S, object uv2S,
            object uv3S, object normals, object tangents, object indices);
    }
}
