using System;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // The mutable mesh a graphic fills and mesh modifiers rewrite: one pooled list per vertex
    // channel plus the triangle indices. Emptied lists are kept, so a helper reused every rebuild
    // allocates nothing once warm.
    public class VertexHelper
    {
        List<Vector3> m_Positions;
        List<Color32> m_Colours;
        List<Vector2> m_Uv0;
        List<Vector2> m_Uv1;
        List<Vector2> m_Uv2;
        List<Vector2> m_Uv3;
        List<Vector3> m_Normals;
        List<Vector4> m_Tangents;
        List<int> m_Indices;
        bool m_ListsReady;

        static readonly Vector4 s_FallbackTangent = new Vector4(1f, 0f, 0f, -1f);
        static readonly Vector3 s_FallbackNormal = new Vector3(0f, 0f, -1f);

        public VertexHelper()
        {
        }

        // Takes over the mesh's vertices and the triangles of its first sub-mesh.
        public VertexHelper(Mesh mesh)
        {
            EnsureLists();
            m_Positions.AddRange(mesh.vertices);
            m_Colours.AddRange(mesh.colors32);
            m_Uv0.AddRange(mesh.uv);
            m_Uv1.AddRange(mesh.uv2);
            m_Uv2.AddRange(mesh.uv3);
            m_Uv3.AddRange(mesh.uv4);
            m_Normals.AddRange(mesh.normals);
            m_Tangents.AddRange(mesh.tangents);
            if (mesh.subMeshCount > 0)
                m_Indices.AddRange(mesh.GetIndices(0));
        }

        void EnsureLists()
        {
            if (m_ListsReady)
                return;
            m_Positions = TempListPool<Vector3>.Get();
            m_Colours = TempListPool<Color32>.Get();
            m_Uv0 = TempListPool<Vector2>.Get();
            m_Uv1 = TempListPool<Vector2>.Get();
            m_Uv2 = TempListPool<Vector2>.Get();
            m_Uv3 = TempListPool<Vector2>.Get();
            m_Normals = TempListPool<Vector3>.Get();
            m_Tangents = TempListPool<Vector4>.Get();
            m_Indices = TempListPool<int>.Get();
            m_ListsReady = true;
        }

        // The lists go back to the pool; the next append takes fresh ones.
        public void ReturnLists()
        {
            if (!m_ListsReady)
                return;
            TempListPool<Vector3>.Release(m_Positions);
            TempListPool<Color32>.Release(m_Colours);
            TempListPool<Vector2>.Release(m_Uv0);
            TempListPool<Vector2>.Release(m_Uv1);
            TempListPool<Vector2>.Release(m_Uv2);
            TempListPool<Vector2>.Release(m_Uv3);
            TempListPool<Vector3>.Release(m_Normals);
            TempListPool<Vector4>.Release(m_Tangents);
            TempListPool<int>.Release(m_Indices);
            m_Positions = null;
            m_Colours = null;
            m_Uv0 = null;
            m_Uv1 = null;
            m_Uv2 = null;
            m_Uv3 = null;
            m_Normals = null;
            m_Tangents = null;
            m_Indices = null;
            m_ListsReady = false;
        }

        public void EmptyLists()
        {
            if (!m_ListsReady)
                return;
            m_Positions.Clear();
            m_Colours.Clear();
            m_Uv0.Clear();
            m_Uv1.Clear();
            m_Uv2.Clear();
            m_Uv3.Clear();
            m_Normals.Clear();
            m_Tangents.Clear();
            m_Indices.Clear();
        }

        public int vertexCount { get { return m_ListsReady ? m_Positions.Count : 0; } }
        public int indexCount { get { return m_ListsReady ? m_Indices.Count : 0; } }

        // All eight channels of vertex i; an index beyond the count raises the list's index error.
        public void ReadVertex(int i, out UIVertex vertex)
        {
            EnsureLists();
            vertex.position = m_Positions[i];
            vertex.normal = m_Normals[i];
            vertex.tangent = m_Tangents[i];
            vertex.color = m_Colours[i];
            vertex.uv0 = m_Uv0[i];
            vertex.uv1 = m_Uv1[i];
            vertex.uv2 = m_Uv2[i];
            vertex.uv3 = m_Uv3[i];
        }

        public void WriteVertex(UIVertex vertex, int i)
        {
            EnsureLists();
            m_Positions[i] = vertex.position;
            m_Normals[i] = vertex.normal;
            m_Tangents[i] = vertex.tangent;
            m_Colours[i] = vertex.color;
            m_Uv0[i] = vertex.uv0;
            m_Uv1[i] = vertex.uv1;
            m_Uv2[i] = vertex.uv2;
            m_Uv3[i] = vertex.uv3;
        }

        // The channels become the stream's vertices in order; given indices are appended.
        public void SetFromVertexStream(List<UIVertex> vertices, List<int> indices)
        {
            EnsureLists();
            if (vertices != null)
                CanvasRenderer.SplitUIVertexStreamsNoIndices(vertices, m_Positions, m_Colours, m_Uv0, m_Uv1, m_Uv2, m_Uv3, m_Normals, m_Tangents);
            if (indices != null)
                m_Indices.AddRange(indices);
        }

        // One triangle per three consecutive vertices: indices 0 .. n - 1.
        public void SetFromTriangleStream(List<UIVertex> vertices)
        {
            if (vertices == null)
                return;
            EnsureLists();
            CanvasRenderer.SplitUIVertexStreams(vertices, m_Positions, m_Colours, m_Uv0, m_Uv1, m_Uv2, m_Uv3, m_Normals, m_Tangents, m_Indices);
        }

        // One vertex per index, so a shared vertex is repeated once per use.
        public void ReadTriangleStream(List<UIVertex> stream)
        {
            if (stream == null)
                return;
            EnsureLists();
            CanvasRenderer.CreateUIVertexStream(stream, m_Positions, m_Colours, m_Uv0, m_Uv1, m_Uv2, m_Uv3, m_Normals, m_Tangents, m_Indices);
        }

        public void AppendVertex(Vector3 position, Color32 colour, Vector2 uv0, Vector2 uv1, Vector2 uv2, Vector2 uv3, Vector3 normal, Vector4 tangent)
        {
            EnsureLists();
            m_Positions.Add(position);
            m_Colours.Add(colour);
            m_Uv0.Add(uv0);
            m_Uv1.Add(uv1);
            m_Uv2.Add(uv2);
            m_Uv3.Add(uv3);
            m_Normals.Add(normal);
            m_Tangents.Add(tangent);
        }

        public void AppendVertex(Vector3 position, Color32 colour, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
        {
            AppendVertex(position, colour, uv0, uv1, Vector2.zero, Vector2.zero, normal, tangent);
        }

        public void AppendVertex(Vector3 position, Color32 colour, Vector2 uv0)
        {
            AppendVertex(position, colour, uv0, Vector2.zero, s_FallbackNormal, s_FallbackTangent);
        }

        public void AppendVertex(UIVertex vertex)
        {
            AppendVertex(vertex.position, vertex.color, vertex.uv0, vertex.uv1, vertex.normal, vertex.tangent);
        }

        public void AppendTriangle(int idx0, int idx1, int idx2)
        {
            EnsureLists();
            m_Indices.Add(idx0);
            m_Indices.Add(idx1);
            m_Indices.Add(idx2);
        }

        public void AppendQuad(UIVertex[] verts)
        {
            int start = vertexCount;
            for (int i = 0; i < 4; i++)
                AppendVertex(verts[i]);
            AppendTriangle(start, start + 1, start + 2);
            AppendTriangle(start + 2, start + 3, start);
        }

        // The mesh is cleared first; above the canvas's vertex limit it stays cleared.
        public void WriteToMesh(Mesh mesh)
        {
            EnsureLists();
            mesh.Clear();
            if (m_Positions.Count >= 65000)
                throw new ArgumentException(UITexts.TooManyVertices);
            mesh.SetVertices(m_Positions);
            mesh.SetColors(m_Colours);
            mesh.SetUVs(0, m_Uv0);
            mesh.SetUVs(1, m_Uv1);
            mesh.SetUVs(2, m_Uv2);
            mesh.SetUVs(3, m_Uv3);
            mesh.SetNormals(m_Normals);
            mesh.SetTangents(m_Tangents);
            mesh.SetTriangles(m_Indices, 0);
            mesh.RecalculateBounds();
        }
    }
}
