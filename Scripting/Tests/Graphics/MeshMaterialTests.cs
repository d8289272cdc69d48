using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.Rendering;

namespace KestuTest
{
    // Meshes filled and read channel by channel, materials and their properties, shader property
    // IDs and compute kernels. The mesh bodies are the host's graphics fakes; the material bodies,
    // PropertyToID and FindKernel are the engine's own.
    public class MeshMaterialTests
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

        [TestCase(-1)]
        [TestCase(8)]
        public void SettingUVsOutsideTheEightChannelsLogsOneError(int uvIndex)
        {
            var mesh = new Mesh();
            Log.Drain();
            Fake.Calls();
            mesh.SetUVs(uvIndex, TwoUVs());
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("The uv index is invalid. Must be in the range 0 to 7.", entries[0].message);
            Assert.AreEqual(0, Fake.Calls().Length);
        }

        [Test]
        public void SettingUVsSevenWritesChannelEleven()
        {
            var mesh = new Mesh();
            Fake.Calls();
            mesh.SetUVs(7, TwoUVs());
            Assert.AreEqual("SetArrayForChannelImpl(11,0,2,2)", Fake.Calls()[0]);
            Assert.IsTrue(mesh.HasChannel(VertexAttribute.TexCoord7));
        }

        [Test]
        public void SetVerticesHandsOverTheListsOwnArray()
        {
            var mesh = new Mesh();
            var vertices = new List<Vector3>(16) { Vector3.one, Vector3.up, Vector3.right };
            Fake.Calls();
            mesh.SetVertices(vertices);
            Assert.AreEqual("SetArrayForChannelImpl(0,0,3,3)", Fake.Calls()[0]);
            object handed = Graphics.LastArray();
            Assert.AreEqual(16, ((Vector3[])handed).Length);
            Assert.IsTrue(ReferenceEquals(NoAllocHelpers.ExtractArrayFromList(vertices), handed));
            Vector3[] back = mesh.vertices;
            Assert.AreEqual(3, back.Length);
            Assert.AreEqual(Vector3.up, back[1]);
        }

        [Test]
        public void ChannelsKeepTheirElementTypes()
        {
            var mesh = new Mesh();
            mesh.SetTangents(new List<Vector4> { new Vector4(1f, 2f, 3f, 4f) });
            mesh.SetColors(new List<Color32> { new Color32(1, 2, 3, 4) });
            Assert.AreEqual(new Vector4(1f, 2f, 3f, 4f), mesh.tangents[0]);
            Assert.AreEqual(new Color32(1, 2, 3, 4), mesh.colors32[0]);
            mesh.SetUVs(0, TwoUVs());
            Assert.AreEqual(new Vector2(1f, 0f), mesh.uv[1]);
        }

        [Test]
        public void AnInaccessibleMeshPrintsTheChannelErrorAndReadsEmpty()
        {
            var mesh = new Mesh();
            mesh.name = "M";
            Graphics.SetReadable(mesh, false);
            Log.Drain();
            Fake.Calls();
            Assert.AreEqual(0, mesh.vertices.Length);
            Assert.LogContains("Not allowed to access vertices on mesh 'M' (isReadable is false; Read/Write must be enabled in import settings)");
            Assert.AreEqual(0, Fake.Calls().Length);
            mesh.SetNormals(new List<Vector3> { Vector3.up });
            Assert.LogContains("Not allowed to access normals on mesh 'M' (isReadable is false; Read/Write must be enabled in import settings)");
            mesh.RecalculateBounds();
            Assert.LogContains("Not allowed to call RecalculateBounds() on mesh 'M'");
            Assert.AreEqual(0, mesh.GetIndices(0).Length);
            Assert.LogContains("Not allowed to access triangles/indices on mesh 'M' (isReadable is false; Read/Write must be enabled in import settings)");
            Assert.AreEqual(0, Fake.Calls().Length);
        }

        [Test]
        public void AMissingChannelReadsEmptySilently()
        {
            var mesh = new Mesh();
            mesh.SetVertices(new List<Vector3> { Vector3.one });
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
            Fake.Calls();
            Assert.AreEqual(0, mesh.GetIndices(mesh.subMeshCount).Length);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("Failed getting indices. Submesh index is out of bounds.", entries[0].message);
            Assert.AreEqual(0, Fake.Calls().Length);
            mesh.SetTriangles(new List<int> { 0, 1, 2 }, -1);
            Assert.AreEqual("Failed getting triangles. Submesh index is out of bounds.", Log.Drain()[0].message);
        }

        [Test]
        public void TrianglesRoundTripThroughTheListsArray()
        {
            var mesh = new Mesh();
            var triangles = new List<int>(8) { 0, 1, 2 };
            Fake.Calls();
            mesh.SetTriangles(triangles, 0);
            Assert.AreEqual("SetIndicesImpl(0,0,3)", Fake.Calls()[0]);
            Assert.IsTrue(ReferenceEquals(NoAllocHelpers.ExtractArrayFromList(triangles), Graphics.LastArray()));
            int[] back = mesh.GetIndices(0);
            Assert.AreEqual(3, back.Length);
            Assert.AreEqual(2, back[2]);
            mesh.Clear();
            Assert.AreEqual(0, mesh.GetIndices(0).Length);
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
        public void SetIntStoresTheFloat()
        {
            var material = new Material(Graphics.NewShader(new[] { "_X" }));
            material.SetInt("_X", 3);
            Assert.AreEqualBits(3.0f, Graphics.MaterialFloat(material, Shader.PropertyToID("_X")));
            Assert.IsTrue(material.HasProperty("_X"));
            Assert.IsFalse(material.HasProperty("_Y"));
        }

        [Test]
        public void APropertyIDIsStableForItsName()
        {
            Assert.AreEqual(Shader.PropertyToID("_Colour"), Shader.PropertyToID("_Colour"));
            Assert.IsTrue(Shader.PropertyToID("_Colour") != Shader.PropertyToID("_Other"));
        }

        [Test]
        public void AMaterialFromStringLogsAndUsesTheDefaultShader()
        {
            Log.Drain();
            var material = new Material("Shader \"x\" {}");
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("Trying to create a material from string - this is no longer supported.", entries[0].message);
            Assert.IsTrue(material != null);
            // The error shader declares no properties.
            Assert.IsFalse(material.HasProperty("_MainTex"));
            Assert.IsNull(material.mainTexture);
        }

        [Test]
        public void MaterialsNeedAShaderOrASource()
        {
            Assert.AreEqual("shader", Assert.Throws<ArgumentNullException>(() => new Material((Shader)null)).ParamName);
            Assert.AreEqual("source", Assert.Throws<ArgumentNullException>(() => new Material((Material)null)).ParamName);
            var source = new Material(Graphics.NewShader(new[] { "_A" }));
            source.SetFloat("_A", 0.5f);
            var copy = new Material(source);
            Assert.AreEqualBits(0.5f, Graphics.MaterialFloat(copy, Shader.PropertyToID("_A")));
        }

        [Test]
        public void AMissingTexturePropertyLogsItsName()
        {
            var material = new Material(Graphics.NewShader(new string[0]));
            Log.Drain();
            Assert.IsNull(material.GetTexture("_Detail"));
            Assert.LogContains("Material doesn't have a texture property '_Detail'");
        }

        [Test]
        public void KeywordsTurnOnAndOff()
        {
            var material = new Material(Graphics.NewShader(new string[0]));
            material.EnableKeyword("GLOW");
            Assert.IsTrue(Graphics.MaterialHasKeyword(material, "GLOW"));
            material.DisableKeyword("GLOW");
            Assert.IsFalse(Graphics.MaterialHasKeyword(material, "GLOW"));
        }

        [Test]
        public void FindKernelNamesItsIndexOrRaises()
        {
            ComputeShader shader = Graphics.NewComputeShader(new[] { "CSMain", "Blur" });
            Assert.AreEqual(1, shader.FindKernel("Blur"));
            Assert.AreEqual("Kernel 'Sharpen' not found.", Assert.Throws<ArgumentException>(() => shader.FindKernel("Sharpen")).Message);
        }
    }
}
