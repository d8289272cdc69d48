using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using KestuEngine.Rendering;

namespace KestuEngine.Rendering
{
    // The mesh channels: position, normal, tangent, colour, eight texture coordinates, blend
    // weights and blend indices.
    public enum VertexAttribute
    {
        Position = 0,
        Normal = 1,
        Tangent = 2,
        Color = 3,
        TexCoord0 = 4,
        TexCoord1 = 5,
        TexCoord2 = 6,
        TexCoord3 = 7,
        TexCoord4 = 8,
        TexCoord5 = 9,
        TexCoord6 = 10,
        TexCoord7 = 11,
        BlendWeight = 12,
        BlendIndices = 13,
    }
}

namespace KestuEngine
{
    public enum MeshTopology
    {
        Triangles = 0,
        Quads = 2,
        Lines = 3,
        LineStrip = 4,
        Points = 5,
    }

    // Meshes filled channel by channel. Lists are handed to the native side as their own item
    // arrays with their counts, never copied; an unreadable mesh logs instead of raising.
    public sealed class Mesh : Object
    {
        internal enum InternalVertexChannelType
        {
            Float = 0,
            Color = 2,
        }

        public Mesh()
        {
            Internal_Create(this);
        }

        internal extern bool canAccess { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int subMeshCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(Mesh mono);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasChannel(VertexAttribute channel);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void PrintErrorCantAccessChannel(VertexAttribute channel);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Array GetAllocArrayFromChannelImpl(VertexAttribute channel, InternalVertexChannelType format, int dim);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetArrayForChannelImpl(VertexAttribute channel, InternalVertexChannelType format, int dim, Array values, int arraySize);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int[] GetIndicesImpl(int submesh, bool applyBaseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIndicesImpl(int submesh, MeshTopology topology, Array indices, int arraySize, bool calculateBounds, int baseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ClearImpl(bool keepVertexLayout);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RecalculateBoundsImpl();

        internal static VertexAttribute GetUVChannel(int uvIndex)
        {
            if ((uint)uvIndex >= 8u)
                throw new ArgumentException("GetUVChannel called for bad uvIndex", "uvIndex");
            return (VertexAttribute)((int)VertexAttribute.TexCoord0 + uvIndex);
        }

        internal static int DefaultDimensionForChannel(VertexAttribute channel)
        {
            if (channel == VertexAttribute.Position || channel == VertexAttribute.Normal)
                return 3;
            if (channel >= VertexAttribute.TexCoord0 && channel <= VertexAttribute.TexCoord7)
                return 2;
            if (channel == VertexAttribute.Tangent || channel == VertexAttribute.Color)
                return 4;
            throw new ArgumentException("DefaultDimensionForChannel called for bad channel", "channel");
        }

        T[] GetAllocArrayFromChannel<T>(VertexAttribute channel, InternalVertexChannelType format, int dim)
        {
            if (canAccess)
            {
                if (HasChannel(channel))
                    return (T[])GetAllocArrayFromChannelImpl(channel, format, dim);
            }
            else
            {
                PrintErrorCantAccessChannel(channel);
            }
            return new T[0];
        }

        T[] GetAllocArrayFromChannel<T>(VertexAttribute channel)
        {
            return GetAllocArrayFromChannel<T>(channel, InternalVertexChannelType.Float, DefaultDimensionForChannel(channel));
        }

        void SetSizedArrayForChannel(VertexAttribute channel, InternalVertexChannelType format, int dim, Array values, int valuesCount)
        {
            if (canAccess)
                SetArrayForChannelImpl(channel, format, dim, values, valuesCount);
            else
                PrintErrorCantAccessChannel(channel);
        }

        void SetListForChannel<T>(VertexAttribute channel, InternalVertexChannelType format, int dim, List<T> values)
        {
            SetSizedArrayForChannel(channel, format, dim, NoAllocHelpers.ExtractArrayFromList(values), values == null ? 0 : values.Count);
        }

        void SetListForChannel<T>(VertexAttribute channel, List<T> values)
        {
            SetListForChannel(channel, InternalVertexChannelType.Float, DefaultDimensionForChannel(channel), values);
        }

        void SetUvsImpl<T>(int uvIndex, int dim, List<T> uvs)
        {
            if ((uint)uvIndex >= 8u)
            {
                Debug.LogError("The uv index is invalid. Must be in the range 0 to 7.");
                return;
            }
            SetListForChannel(GetUVChannel(uvIndex), InternalVertexChannelType.Float, dim, uvs);
        }

        public Vector3[] vertices { get { return GetAllocArrayFromChannel<Vector3>(VertexAttribute.Position); } }
        public Vector3[] normals { get { return GetAllocArrayFromChannel<Vector3>(VertexAttribute.Normal); } }
        public Vector4[] tangents { get { return GetAllocArrayFromChannel<Vector4>(VertexAttribute.Tangent); } }
        public Vector2[] uv { get { return GetAllocArrayFromChannel<Vector2>(VertexAttribute.TexCoord0); } }
        public Vector2[] uv2 { get { return GetAllocArrayFromChannel<Vector2>(VertexAttribute.TexCoord1); } }
        public Vector2[] uv3 { get { return GetAllocArrayFromChannel<Vector2>(VertexAttribute.TexCoord2); } }
        public Vector2[] uv4 { get { return GetAllocArrayFromChannel<Vector2>(VertexAttribute.TexCoord3); } }
        public Color32[] colors32 { get { return GetAllocArrayFromChannel<Color32>(VertexAttribute.Color, InternalVertexChannelType.Color, 1); } }

        public void SetVertices(List<Vector3> inVertices) { SetListForChannel(VertexAttribute.Position, inVertices); }
        public void SetNormals(List<Vector3> inNormals) { SetListForChannel(VertexAttribute.Normal, inNormals); }
        public void SetTangents(List<Vector4> inTangents) { SetListForChannel(VertexAttribute.Tangent, inTangents); }
        public void SetColors(List<Color32> inColors) { SetListForChannel(VertexAttribute.Color, InternalVertexChannelType.Color, 1, inColors); }
        public void SetUVs(int channel, List<Vector2> uvs) { SetUvsImpl(channel, 2, uvs); }

        void PrintErrorCantAccessIndices()
        {
            Debug.LogError(string.Format("Not allowed to access triangles/indices on mesh '{0}' (isReadable is false; Read/Write must be enabled in import settings)", name));
        }

        bool CheckCanAccessSubmesh(int submesh, bool errorAboutTriangles)
        {
            if (!canAccess)
            {
                PrintErrorCantAccessIndices();
                return false;
            }
            if (submesh < 0 || submesh >= subMeshCount)
            {
                Debug.LogError(string.Format("Failed getting {0}. Submesh index is out of bounds.", errorAboutTriangles ? "triangles" : "indices"), this);
                return false;
            }
            return true;
        }

        bool CheckCanAccessSubmeshTriangles(int submesh) { return CheckCanAccessSubmesh(submesh, true); }
        bool CheckCanAccessSubmeshIndices(int submesh) { return CheckCanAccessSubmesh(submesh, false); }

        public int[] GetIndices(int submesh) { return GetIndices(submesh, true); }

        public int[] GetIndices(int submesh, bool applyBaseVertex)
        {
            return CheckCanAccessSubmeshIndices(submesh) ? GetIndicesImpl(submesh, applyBaseVertex) : new int[0];
        }

        void SetTrianglesImpl(int submesh, Array triangles, int arraySize, bool calculateBounds, int baseVertex)
        {
            SetIndicesImpl(submesh, MeshTopology.Triangles, triangles, arraySize, calculateBounds, baseVertex);
        }

        public void SetTriangles(List<int> triangles, int submesh) { SetTriangles(triangles, submesh, true, 0); }

        public void SetTriangles(List<int> triangles, int submesh, bool calculateBounds, int baseVertex)
        {
            if (CheckCanAccessSubmeshTriangles(submesh))
                SetTrianglesImpl(submesh, NoAllocHelpers.ExtractArrayFromList(triangles), triangles == null ? 0 : triangles.Count, calculateBounds, baseVertex);
        }

        public void Clear() { ClearImpl(true); }

        public void RecalculateBounds()
        {
            if (canAccess)
                RecalculateBoundsImpl();
            else
                Debug.LogError(string.Format("Not allowed to call RecalculateBounds() on mesh '{0}'", name));
        }
    }
}
