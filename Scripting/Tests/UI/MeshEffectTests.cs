using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Helper = KestuEngine.UI.VertexHelper;
using ShadowEffect = KestuEngine.UI.Shadow;

namespace KestuTest.Meshes
{
    internal static class Quads
    {
        // Corners (0, 0), (0, 10), (10, 10), (10, 0); corner i has colour (i, 2i, 3i, alpha) and
        // uv0 (i, 0).
        internal static UIVertex[] Quad(byte alpha)
        {
            var quad = new UIVertex[4];
            Vector2[] corners = {new Vector2(0f, 0f), new Vector2(0f, 10f), new Vector2(10f, 10f), new Vector2(10f, 0f)};
            for (int i = 0; i < 4; i++)
            {
                quad[i] = UIVertex.simpleVertex;
                quad[i].position = corners[i];
                quad[i].color = new Color32((byte)i, (byte)(2 * i), (byte)(3 * i), alpha);
                quad[i].uv0 = new Vector2(i, 0f);
            }
            return quad;
        }

        internal static Helper Helper(byte alpha)
        {
            var vh = new Helper();
            vh.AppendQuad(Quad(alpha));
            return vh;
        }

        internal static List<UIVertex> Stream(Helper vh)
        {
            var stream = new List<UIVertex>();
            vh.ReadTriangleStream(stream);
            return stream;
        }

        internal static T Effect<T>() where T : BaseMeshEffect
        {
            return new GameObject(typeof(T).Name, typeof(RectTransform)).AddComponent<T>();
        }
    }

    // The mutable mesh of the canvas graphics: pooled channel lists, vertex streams and the mesh.
    public class VertexHelper
    {
        [Test]
        public void ANewHelperTakesNoListsUntilItIsWritten()
        {
            int before = TempListPool<Vector3>.countActive;
            var vh = new Helper();
            Assert.AreEqual(0, vh.vertexCount);
            Assert.AreEqual(0, vh.indexCount);
            vh.EmptyLists();
            Assert.AreEqual(before, TempListPool<Vector3>.countActive);
            vh.AppendVertex(Vector3.one, new Color32(1, 2, 3, 4), Vector2.zero);
            Assert.AreEqual(before + 2, TempListPool<Vector3>.countActive, "positions and normals");
            vh.ReturnLists();
            Assert.AreEqual(before, TempListPool<Vector3>.countActive);
            Assert.AreEqual(0, vh.vertexCount);
            vh.AppendVertex(Vector3.one, new Color32(1, 2, 3, 4), Vector2.zero);
            Assert.AreEqual(1, vh.vertexCount, "fresh lists after returning them");
            vh.ReturnLists();
        }

        [Test]
        public void AQuadAfterEightVerticesIndexesFromEight()
        {
            var vh = new Helper();
            for (int i = 0; i < 8; i++)
                vh.AppendVertex(new Vector3(i, 0f, 0f), new Color32(0, 0, 0, 255), Vector2.zero);
            vh.AppendQuad(Quads.Quad(255));
            var mesh = new Mesh();
            vh.WriteToMesh(mesh);
            Assert.AreEqual("8,9,10,10,11,8", string.Join(",", Array.ConvertAll(mesh.GetIndices(0), i => i.ToString())));
            Assert.AreEqual(12, mesh.vertices.Length);
            vh.ReturnLists();
        }

        [Test]
        public void TheExtraTextureChannelsSurviveOnlyTheFullForms()
        {
            UIVertex full = UIVertex.simpleVertex;
            full.uv1 = new Vector2(1f, 2f);
            full.uv2 = new Vector2(3f, 4f);
            full.uv3 = new Vector2(5f, 6f);
            var vh = new Helper();
            vh.AppendVertex(full);
            UIVertex read;
            vh.ReadVertex(0, out read);
            Assert.AreEqual(full.uv1, read.uv1);
            Assert.AreEqual(Vector2.zero, read.uv2, "AppendVertex(UIVertex) stores (0, 0)");
            Assert.AreEqual(Vector2.zero, read.uv3);
            vh.WriteVertex(full, 0);
            vh.ReadVertex(0, out read);
            Assert.AreEqual(full.uv2, read.uv2);
            Assert.AreEqual(full.uv3, read.uv3);
            vh.EmptyLists();
            vh.SetFromVertexStream(new List<UIVertex> {full, full}, new List<int> {0, 1, 1});
            vh.ReadVertex(1, out read);
            Assert.AreEqual(full.uv3, read.uv3);
            Assert.AreEqual(2, vh.vertexCount);
            Assert.AreEqual(3, vh.indexCount);
            Assert.Throws<ArgumentOutOfRangeException>(() => vh.ReadVertex(2, out read));
            vh.ReturnLists();
        }

        [Test]
        public void AQuadsTriangleStreamComesBackAsSixVertices()
        {
            Helper vh = Quads.Helper(255);
            List<UIVertex> stream = Quads.Stream(vh);
            Assert.AreEqual(6, stream.Count);
            int[] corners = {0, 1, 2, 2, 3, 0};
            for (int i = 0; i < 6; i++)
                Assert.AreEqual(new Vector2(corners[i], 0f), stream[i].uv0, "stream vertex " + i);
            var again = new Helper();
            again.SetFromTriangleStream(stream);
            again.SetFromTriangleStream(null);
            Assert.AreEqual(6, again.vertexCount);
            var mesh = new Mesh();
            again.WriteToMesh(mesh);
            Assert.AreEqual("0,1,2,3,4,5", string.Join(",", Array.ConvertAll(mesh.GetIndices(0), i => i.ToString())));
            vh.ReturnLists();
            again.ReturnLists();
        }

        // The limit is exact: 65000 vertices are refused and leave the mesh cleared.
        [TestCase(64999, true)]
        [TestCase(65000, false)]
        public void TheMeshTakesFewerThan65000Vertices(int count, bool written)
        {
            var vh = new Helper();
            for (int i = 0; i < count; i++)
                vh.AppendVertex(new Vector3(i, 0f, 0f), new Color32(0, 0, 0, 255), Vector2.zero);
            var mesh = new Mesh();
            mesh.SetVertices(new List<Vector3> {Vector3.zero, Vector3.one, Vector3.up});
            if (written)
            {
                vh.WriteToMesh(mesh);
                Assert.AreEqual(count, mesh.vertices.Length);
            }
            else
            {
                var error = Assert.Throws<ArgumentException>(() => vh.WriteToMesh(mesh));
                Assert.AreEqual("A canvas mesh cannot have more than 65000 vertices.", error.Message);
                Assert.AreEqual(0, mesh.vertices.Length);
            }
            vh.ReturnLists();
        }
    }

    // Shadow, outline and position-as-UV1 over a quad.
    public class MeshEffects
    {
        [Test]
        public void AShadowPutsAnOffsetCopyFirst()
        {
            var shadow = Quads.Effect<ShadowEffect>();
            shadow.shadowColour = new Color(1f, 0f, 0f, 1f);
            shadow.shadowOffset = new Vector2(2f, -3f);
            Helper vh = Quads.Helper(255);
            List<UIVertex> input = Quads.Stream(vh);
            shadow.ModifyMesh(vh);
            List<UIVertex> output = Quads.Stream(vh);
            Assert.AreEqual(12, output.Count);
            for (int i = 0; i < 6; i++)
            {
                Assert.AreEqual(input[i].position + new Vector3(2f, -3f, 0f), output[i].position, "shadow " + i);
                Assert.AreEqual(new Color32(255, 0, 0, 255), output[i].color, "shadow colour " + i);
                Assert.AreEqual(input[i].uv0, output[i].uv0);
                Assert.AreEqual(input[i].position, output[6 + i].position, "original " + i);
                Assert.AreEqual(input[i].color, output[6 + i].color);
            }
            vh.ReturnLists();
        }

        // Four copies, each moved from the original: (+dx, +dy), (+dx, -dy), (-dx, +dy), (-dx, -dy).
        [Test]
        public void AnOutlineDrawsFourCopiesBehindTheGraphic()
        {
            var outline = Quads.Effect<Outline>();
            outline.shadowOffset = new Vector2(1f, 2f);
            Helper vh = Quads.Helper(255);
            List<UIVertex> input = Quads.Stream(vh);
            outline.ModifyMesh(vh);
            List<UIVertex> output = Quads.Stream(vh);
            Assert.AreEqual(30, output.Count);
            Vector3[] offsets = {new Vector3(1f, 2f, 0f), new Vector3(1f, -2f, 0f), new Vector3(-1f, 2f, 0f), new Vector3(-1f, -2f, 0f), Vector3.zero};
            for (int copy = 0; copy < 5; copy++)
            {
                for (int i = 0; i < 6; i++)
                {
                    UIVertex vertex = output[copy * 6 + i];
                    Assert.AreEqual(input[i].position + offsets[copy], vertex.position, "copy " + copy + " vertex " + i);
                    // The default colour (0, 0, 0, 0.5) truncates to alpha 127; times 255 / 255.
                    Assert.AreEqual(copy < 4 ? new Color32(0, 0, 0, 127) : input[i].color, vertex.color, "copy " + copy + " colour " + i);
                }
            }
            var empty = new Helper();
            outline.ModifyMesh(empty);
            Assert.AreEqual(0, empty.vertexCount, "an empty mesh stays empty");
            vh.ReturnLists();
            empty.ReturnLists();
        }

        // Shadow alpha 128 (128.5 / 255 truncated) times the vertex alpha, divided by 255 in
        // integers; without the multiply the shadow's own alpha.
        [TestCase(255, true, 128)]
        [TestCase(127, true, 63)]
        [TestCase(127, false, 128)]
        [TestCase(0, true, 0)]
        public void TheShadowAlphaFollowsTheGraphicsAlpha(int vertexAlpha, bool multiply, int expected)
        {
            var shadow = Quads.Effect<ShadowEffect>();
            shadow.shadowColour = new Color(0f, 0f, 0f, 128.5f / 255f);
            shadow.multiplyGraphicAlpha = multiply;
            Helper vh = Quads.Helper((byte)vertexAlpha);
            shadow.ModifyMesh(vh);
            List<UIVertex> output = Quads.Stream(vh);
            Assert.AreEqual(expected, (int)output[0].color.a);
            Assert.AreEqual(vertexAlpha, (int)output[6].color.a);
            vh.ReturnLists();
        }

        [TestCase(1000f, -1000f, 600f, -600f)]
        [TestCase(-600.5f, 600f, -600f, 600f)]
        [TestCase(3f, 4f, 3f, 4f)]
        public void TheOffsetIsHeldWithin600(float x, float y, float storedX, float storedY)
        {
            var shadow = Quads.Effect<ShadowEffect>();
            shadow.shadowOffset = new Vector2(x, y);
            Assert.AreEqual(new Vector2(storedX, storedY), shadow.shadowOffset);
            Log.Drain();
            shadow.shadowOffset = new Vector2(float.NaN, 0f);
            Assert.AreEqual(1, Log.Drain().Length, "NaN is refused with an error");
            Assert.AreEqual(new Vector2(storedX, storedY), shadow.shadowOffset);
        }

        [Test]
        public void ADisabledEffectChangesNothingButPositionAsUV1AlwaysWrites()
        {
            var shadow = Quads.Effect<ShadowEffect>();
            var outline = Quads.Effect<Outline>();
            shadow.enabled = false;
            outline.gameObject.SetActive(false);
            Helper vh = Quads.Helper(255);
            shadow.ModifyMesh(vh);
            outline.ModifyMesh(vh);
            Assert.AreEqual(4, vh.vertexCount);
            Assert.AreEqual(6, vh.indexCount);

            var uv1 = Quads.Effect<PositionAsUV1>();
            uv1.enabled = false;
            uv1.ModifyMesh(vh);
            for (int i = 0; i < 4; i++)
            {
                UIVertex vertex;
                vh.ReadVertex(i, out vertex);
                Assert.AreEqual(new Vector2(vertex.position.x, vertex.position.y), vertex.uv1, "vertex " + i);
            }
            vh.ReturnLists();
        }
    }
}
