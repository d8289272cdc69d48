using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.Rendering;

namespace KestuTest
{
    // Meshes made, filled and read by scripts through the engine's own mesh bodies.
    public class MeshTests
    {
        [TestCase(0, 4)]
        [TestCase(7, 11)]
        public void AUVIndexNamesItsTextureCoordinateChannel(int uvIndex, int channel)
        {
            Assert.AreEqual((VertexAttribute)channel, Mesh.GetUVChannel(uvIndex));
        }

        [TestCase(8)]
        [TestCase(-1)]
        public void AUVIndexOutsideZeroToSevenRaises(int uvIndex)
        {
            Assert.AreEqual("uvIndex", Assert.Throws<ArgumentException>(() => Mesh.GetUVChannel(uvIndex)).ParamName);
        }

        [TestCase(0, 3)]
        [TestCase(1, 3)]
        [TestCase(2, 4)]
        [TestCase(3, 4)]
        [TestCase(4, 2)]
        [TestCase(11, 2)]
        public void EachChannelHasADefaultDimension(int channel, int dimension)
        {
            Assert.AreEqual(dimension, Mesh.DefaultDimensionForChannel((VertexAttribute)channel));
        }

        [TestCase(12)]
        [TestCase(13)]
        [TestCase(-1)]
        public void BlendChannelsHaveNoDefaultDimension(int channel)
        {
            Assert.Throws<ArgumentException>(() => Mesh.DefaultDimensionForChannel((VertexAttribute)channel));
        }

        static List<Vector2> TwoUVs()
        {
            return new List<Vector2> { new Vector2(0f, 1f), new Vector2(1f, 0f) };
        }

        static Mesh MeshOf(params Vector3[] vertices)
        {
            var mesh = new Mesh();
            mesh.SetVertices(new List<Vector3>(vertices));
            return mesh;
        }

        static Bounds BoundsOf(Mesh mesh)
        {
            Bounds bounds;
            Graphics.MeshBounds(mesh, out bounds);
            return bounds;
        }

        // The internal call itself, as the scripting side's own members reach it.
        static void SetIndicesImpl(Mesh mesh, int submesh, MeshTopology topology, int[] indices, bool calculateBounds)
        {
            var method = typeof(Mesh).GetMethod("SetIndicesImpl", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            method.Invoke(mesh, new object[] { submesh, topology, indices, indices == null ? 0 : indices.Length, calculateBounds, 0 });
        }

        static Mesh TwoVertexMesh()
        {
            return MeshOf(Vector3.zero, Vector3.one);
        }

        [Test]
        public void ANewMeshIsReadableEmptyAndHasOneSubmesh()
        {
            var mesh = new Mesh();
            Log.Drain();
            Assert.AreEqual(1, mesh.subMeshCount);
            Assert.AreEqual(0, mesh.vertices.Length);
            Assert.AreEqual(0, mesh.GetIndices(0).Length);
            Assert.LogIsEmpty();
            Assert.AreEqual(Vector3.zero, BoundsOf(mesh).center);
            Assert.AreEqual(Vector3.zero, BoundsOf(mesh).extents);
        }

        [TestCase(-1)]
        [TestCase(8)]
        public void SettingUVsOutsideTheEightChannelsLogsOneError(int uvIndex)
        {
            Mesh mesh = TwoVertexMesh();
            Log.Drain();
            mesh.SetUVs(uvIndex, TwoUVs());
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("The uv index is invalid. Must be in the range 0 to 7.", entries[0].message);
            for (int channel = 4; channel <= 11; ++channel)
                Assert.IsFalse(mesh.HasChannel((VertexAttribute)channel));
        }

        [Test]
        public void SettingUVsSevenWritesChannelEleven()
        {
            Mesh mesh = TwoVertexMesh();
            mesh.SetUVs(7, TwoUVs());
            Assert.IsTrue(mesh.HasChannel(VertexAttribute.TexCoord7));
            Assert.IsFalse(mesh.HasChannel(VertexAttribute.TexCoord0));
        }

        // The list's own array is longer than its items: only the items count.
        [Test]
        public void SetVerticesTakesTheListsItemsOnly()
        {
            var mesh = new Mesh();
            mesh.SetVertices(new List<Vector3>(16) { Vector3.one, Vector3.up, Vector3.right });
            Vector3[] back = mesh.vertices;
            Assert.AreEqual(3, back.Length);
            Assert.AreEqual(Vector3.up, back[1]);
            Assert.AreEqual(Vector3.right, back[2]);
        }

        [Test]
        public void ChannelsKeepTheirElementTypes()
        {
            Mesh mesh = TwoVertexMesh();
            mesh.SetTangents(new List<Vector4> { new Vector4(1f, 2f, 3f, 4f), Vector4.zero });
            mesh.SetColors(new List<Color32> { new Color32(1, 2, 3, 4), new Color32(255, 0, 128, 7) });
            mesh.SetUVs(0, TwoUVs());
            Assert.AreEqual(new Vector4(1f, 2f, 3f, 4f), mesh.tangents[0]);
            Assert.AreEqual(new Color32(1, 2, 3, 4), mesh.colors32[0]);
            Assert.AreEqual(new Color32(255, 0, 128, 7), mesh.colors32[1]);
            Assert.AreEqual(new Vector2(1f, 0f), mesh.uv[1]);
        }

        // New positions of another count recalculate the bounds; RecalculateBounds after a move does.
        [Test]
        public void BoundsFollowThePositions()
        {
            Mesh mesh = MeshOf(new Vector3(-1f, 0f, 0f), new Vector3(3f, 2f, 0f), new Vector3(1f, -2f, 4f));
            Assert.AreEqual(new Vector3(1f, 0f, 2f), BoundsOf(mesh).center);
            Assert.AreEqual(new Vector3(2f, 2f, 2f), BoundsOf(mesh).extents);
            mesh.SetVertices(new List<Vector3> { new Vector3(-1f, 0f, 0f), new Vector3(3f, 2f, 0f), new Vector3(5f, -2f, 4f) });
            Assert.AreEqual(new Vector3(1f, 0f, 2f), BoundsOf(mesh).center);
            mesh.RecalculateBounds();
            Assert.AreEqual(new Vector3(2f, 0f, 2f), BoundsOf(mesh).center);
            Assert.AreEqual(new Vector3(3f, 2f, 2f), BoundsOf(mesh).extents);
        }

        [Test]
        public void TrianglesRoundTripAndClearEmptiesTheMesh()
        {
            Mesh mesh = MeshOf(Vector3.zero, Vector3.up, Vector3.right, Vector3.one);
            mesh.SetTriangles(new List<int>(8) { 0, 1, 2, 2, 1, 3 }, 0);
            Assert.AreEqual(new[] { 0, 1, 2, 2, 1, 3 }, mesh.GetIndices(0));
            mesh.Clear();
            Assert.AreEqual(0, mesh.GetIndices(0).Length);
            Assert.AreEqual(0, mesh.vertices.Length);
            Assert.AreEqual(1, mesh.subMeshCount);
        }

        [Test]
        public void SettingTrianglesLeavesOneSubmesh()
        {
            Mesh mesh = MeshOf(Vector3.zero, Vector3.up, Vector3.right);
            Graphics.SetSubMeshCount(mesh, 3);
            Assert.AreEqual(3, mesh.subMeshCount);
            SetIndicesImpl(mesh, -1, MeshTopology.Triangles, new[] { 2, 1, 0 }, true);
            Assert.AreEqual(1, mesh.subMeshCount);
            Assert.AreEqual(new[] { 2, 1, 0 }, mesh.GetIndices(0));
        }

        [Test]
        public void TheBaseVertexIsAddedOnlyWhenAsked()
        {
            Mesh mesh = MeshOf(Vector3.zero, Vector3.up, Vector3.right, Vector3.one, Vector3.forward);
            mesh.SetTriangles(new List<int> { 0, 1, 2 }, 0, true, 2);
            Assert.AreEqual(new[] { 2, 3, 4 }, mesh.GetIndices(0));
            Assert.AreEqual(new[] { 0, 1, 2 }, mesh.GetIndices(0, false));
        }

        [Test]
        public void QuadsTakeIndicesInFours()
        {
            Mesh mesh = MeshOf(Vector3.zero, Vector3.up, Vector3.one, Vector3.right);
            Log.Drain();
            SetIndicesImpl(mesh, 0, MeshTopology.Quads, new[] { 0, 1, 2, 3 }, true);
            Assert.LogIsEmpty();
            Assert.AreEqual(new[] { 0, 1, 2, 3 }, mesh.GetIndices(0));
        }

        // Each refusal reaches the script's log with its text and leaves the mesh as it was.
        [TestCase(0, "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.")]
        [TestCase(1, "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.")]
        [TestCase(2, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.")]
        [TestCase(3, "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4")]
        [TestCase(4, "Mesh component setting not implemented")]
        public void ARefusalLogsItsTextAndChangesNothing(int edit, string message)
        {
            Mesh mesh = MeshOf(Vector3.zero, Vector3.up, Vector3.right, Vector3.one);
            mesh.SetTriangles(new List<int> { 0, 1, 3 }, 0);
            Log.Drain();
            switch (edit)
            {
            case 0: mesh.SetVertices(new List<Vector3> { Vector3.zero, Vector3.up }); break;
            case 1: mesh.SetNormals(new List<Vector3> { Vector3.up, Vector3.up, Vector3.up }); break;
            case 2: mesh.SetTriangles(new List<int> { 0, 1, 2, 3 }, 0); break;
            case 3: mesh.SetTriangles(new List<int> { 0, 1, 4 }, 0); break;
            case 4:
                var setArray = typeof(Mesh).GetMethod("SetArrayForChannelImpl", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
                setArray.Invoke(mesh, new object[] { VertexAttribute.BlendWeight, Enum.ToObject(setArray.GetParameters()[1].ParameterType, 0), 4, new Vector4[4], 4 });
                break;
            }
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual(message, entries[0].message);
            Assert.AreEqual(4, mesh.vertices.Length);
            Assert.AreEqual(0, mesh.normals.Length);
            Assert.AreEqual(new[] { 0, 1, 3 }, mesh.GetIndices(0));
        }

        [Test]
        public void AnInaccessibleMeshPrintsTheChannelErrorAndReadsEmpty()
        {
            Mesh mesh = MeshOf(Vector3.zero);
            mesh.name = "M";
            Graphics.SetReadable(mesh, false);
            Log.Drain();
            Assert.AreEqual(0, mesh.vertices.Length);
            Assert.LogContains("Not allowed to access vertices on mesh 'M' (isReadable is false; Read/Write must be enabled in import settings)");
            mesh.SetNormals(new List<Vector3> { Vector3.up });
            Assert.LogContains("Not allowed to access normals on mesh 'M' (isReadable is false; Read/Write must be enabled in import settings)");
            mesh.RecalculateBounds();
            Assert.LogContains("Not allowed to call RecalculateBounds() on mesh 'M'");
            Assert.AreEqual(0, mesh.GetIndices(0).Length);
            Assert.LogContains("Not allowed to access triangles/indices on mesh 'M' (isReadable is false; Read/Write must be enabled in import settings)");
            Graphics.SetReadable(mesh, true);
            Assert.IsFalse(mesh.HasChannel(VertexAttribute.Normal));
            Assert.AreEqual(1, mesh.vertices.Length);
        }

        [Test]
        public void AMissingChannelReadsEmptySilently()
        {
            Mesh mesh = MeshOf(Vector3.one);
            Log.Drain();
            Assert.AreEqual(0, mesh.normals.Length);
            Assert.LogIsEmpty();
        }

        [Test]
        public void IndicesOfASubMeshPastTheCountLogOneErrorAndReadEmpty()
        {
            var mesh = new Mesh();
            Graphics.SetSubMeshCount(mesh, 2);
            Log.Drain();
            Assert.AreEqual(0, mesh.GetIndices(mesh.subMeshCount).Length);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("Failed getting indices. Submesh index is out of bounds.", entries[0].message);
            mesh.SetTriangles(new List<int> { 0, 1, 2 }, -1);
            Assert.AreEqual("Failed getting triangles. Submesh index is out of bounds.", Log.Drain()[0].message);
        }

        // A count beyond the array would read past it: the native side refuses.
        [Test]
        public void TheNativeSideRefusesACountPastTheArray()
        {
            var mesh = new Mesh();
            var setArray = typeof(Mesh).GetMethod("SetArrayForChannelImpl", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            var error = Assert.Throws<System.Reflection.TargetInvocationException>(() => setArray.Invoke(mesh, new object[] { VertexAttribute.Position, Enum.ToObject(setArray.GetParameters()[1].ParameterType, 0), 3, new Vector3[2], 3 }));
            Assert.IsTrue(error.InnerException is ArgumentException);
            Assert.IsFalse(mesh.HasChannel(VertexAttribute.Position));
        }

        [Test]
        public void ADestroyedMeshRaisesNullReference()
        {
            Mesh mesh = TwoVertexMesh();
            KestuEngine.Object.DestroyImmediate(mesh);
            Assert.Throws<NullReferenceException>(() => GC.KeepAlive(mesh.subMeshCount));
        }
    }
}
