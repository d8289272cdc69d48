using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A graphic with the base quad, counting its dirty marks through the three callback lists.
    public class QuadGraphic : Graphic
    {
        public int layoutMarks;
        public int vertexMarks;
        public int materialMarks;

        protected override void Awake()
        {
            RegisterDirtyLayoutCallback(() => layoutMarks++);
            RegisterDirtyVerticesCallback(() => vertexMarks++);
            RegisterDirtyMaterialCallback(() => materialMarks++);
        }

        public void Populate(VertexHelper vh) { OnPopulateMesh(vh); }

        // What the graphic pass did, and a step run inside this graphic's mesh generation.
        public readonly List<string> journal = new List<string>();
        public Action duringPopulate;
        public static int sharedMeshVertices { get { return workerMesh.vertices.Length; } }

        protected override void RebuildGeometry()
        {
            journal.Add("geometry");
            base.RebuildGeometry();
        }

        protected override void ApplyMaterial()
        {
            journal.Add("material");
            base.ApplyMaterial();
        }

        protected override void OnPopulateMesh(VertexHelper vh)
        {
            journal.Add("populate");
            if (duringPopulate != null)
                duringPopulate();
            base.OnPopulateMesh(vh);
        }
    }

    // The graphic that masks hide.
    public class HiddenQuad : MaskableCanvasGraphic
    {
        public readonly List<string> journal = new List<string>();

        protected override void RebuildGeometry()
        {
            journal.Add("geometry");
            base.RebuildGeometry();
        }

        public void Hide(bool hidden) { SetCulledState(hidden); }
    }

    // A raycast filter that refuses, remembering that it was asked.
    public class RefusingFilter : MonoBehaviour, IRaycastLocationFilter
    {
        public int asked;
        public bool AcceptsScreenPoint(Vector2 sp, Camera eventCamera) { asked++; return false; }
    }

    // Like every effect, it changes nothing while disabled.
    public class CountingEffect : BaseMeshEffect
    {
        public int modified;
        public bool addsVertex;
        public bool fails;

        public override void ModifyMesh(VertexHelper vh)
        {
            if (!IsLive())
                return;
            modified++;
            if (addsVertex)
                vh.AppendVertex(new Vector3(7f, 8f, 0f), new Color32(), Vector2.zero);
            if (fails)
                throw new InvalidOperationException("effect failed");
        }
    }

    // The graphic from scripts: what its changes mark, its base quad, its canvas, and which
    // filters on its way up may refuse a raycast.
    public partial class GraphicTests
    {
        static RectTransform Node(string name, Transform parent)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            gameObject.transform.SetParent(parent, false);
            return (RectTransform)gameObject.transform;
        }

        static QuadGraphic Quad(Transform parent, Vector2 size)
        {
            RectTransform rect = Node("Quad", parent);
            rect.sizeDelta = size;
            return rect.gameObject.AddComponent<QuadGraphic>();
        }

        // Enabling marks all three once; then only real changes mark, each what it affects.
        [Test]
        public void ChangesMarkOnlyWhatTheyAffect()
        {
            QuadGraphic graphic = Quad(null, new Vector2(10f, 10f));
            Assert.AreEqual(new[] {1, 1, 1}, new[] {graphic.layoutMarks, graphic.vertexMarks, graphic.materialMarks});
            graphic.color = new Color(0.5f, 0.5f, 0.5f, 1f);
            graphic.color = new Color(0.5f, 0.5f, 0.5f, 1f);
            graphic.raycastTarget = false;
            graphic.raycastTarget = true;
            Assert.AreEqual(new[] {1, 2, 1}, new[] {graphic.layoutMarks, graphic.vertexMarks, graphic.materialMarks});

            Assert.AreSame(Canvas.GetDefaultCanvasMaterial(), graphic.material);
            Assert.AreSame(graphic.defaultMaterial, graphic.material);
            graphic.material = graphic.material;
            Assert.AreEqual(2, graphic.materialMarks, "the default material was not stored: setting it is a change");
            var own = new Material(Graphics.NewShader(new string[0]));
            graphic.material = own;
            graphic.material = own;
            Assert.AreEqual(3, graphic.materialMarks);
            Assert.AreSame(own, graphic.material);
            Assert.AreSame(own, graphic.renderMaterial);
            graphic.material = null;
            Assert.AreEqual(4, graphic.materialMarks);
            Assert.AreSame(Canvas.GetDefaultCanvasMaterial(), graphic.material);

            graphic.enabled = false;
            graphic.color = Color.red;
            graphic.material = own;
            Assert.AreEqual(new[] {1, 2, 4}, new[] {graphic.layoutMarks, graphic.vertexMarks, graphic.materialMarks}, "a disabled graphic marks nothing");
            Object.DestroyImmediate(graphic.gameObject);
        }

        // 100 x 50 around the centre pivot; (1, 0.5, 0.2) becomes (255, 127, 51): truncated, not
        // rounded.
        [Test]
        public void TheBaseQuadCoversTheRectangleWithTruncatedColour()
        {
            QuadGraphic graphic = Quad(null, new Vector2(100f, 50f));
            graphic.color = new Color(1f, 0.5f, 0.2f, 1f);
            var vh = new VertexHelper();
            graphic.Populate(vh);
            Assert.AreEqual(4, vh.vertexCount);
            Assert.AreEqual(6, vh.indexCount);
            var mesh = new Mesh();
            vh.WriteToMesh(mesh);
            Assert.AreEqual(new[] {new Vector3(-50f, -25f, 0f), new Vector3(-50f, 25f, 0f), new Vector3(50f, 25f, 0f), new Vector3(50f, -25f, 0f)},
                mesh.vertices);
            Assert.AreEqual(new[] {new Vector2(0f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f), new Vector2(1f, 0f)}, mesh.uv);
            Assert.AreEqual(new[] {0, 1, 2, 2, 3, 0}, mesh.GetIndices(0));
            foreach (Color32 colour in mesh.colors32)
                Assert.AreEqual(new Color32(255, 127, 51, 255), colour);
            vh.ReturnLists();
            Assert.AreEqual(0, vh.vertexCount);
            Object.DestroyImmediate(graphic.gameObject);
        }

        // A quad appended after eight vertices indexes from eight; the mesh takes fewer than 65000.
        [Test]
        public void TheVertexHelperAppendsQuadsAndRefusesOversizedMeshes()
        {
            var vh = new VertexHelper();
            Assert.AreEqual(0, vh.vertexCount);
            vh.EmptyLists();
            for (int i = 0; i < 8; i++)
                vh.AppendVertex(new Vector3(i, 0f, 0f), new Color32(1, 2, 3, 4), Vector2.zero);
            var quad = new UIVertex[4];
            for (int i = 0; i < 4; i++)
            {
                quad[i] = UIVertex.simpleVertex;
                quad[i].uv2 = Vector2.one;
            }
            vh.AppendQuad(quad);
            var mesh = new Mesh();
            vh.WriteToMesh(mesh);
            Assert.AreEqual(new[] {8, 9, 10, 10, 11, 8}, new List<int>(mesh.GetIndices(0)).GetRange(0, 6).ToArray());
            Assert.AreEqual(Vector2.zero, mesh.uv3[9], "an appended UI vertex drops its third texture coordinates");
            var built = new VertexHelper(mesh);
            Assert.AreEqual(12, built.vertexCount);
            Assert.AreEqual(6, built.indexCount);

            for (int i = 12; i < 65000; i++)
                vh.AppendVertex(Vector3.zero, new Color32(), Vector2.zero);
            Assert.Throws<ArgumentException>(() => vh.WriteToMesh(mesh));
            Assert.AreEqual(0, mesh.vertices.Length, "the refused mesh stays cleared");
        }

        // The graphic names its canvas: the nearest live one, and again after it moves.
        [Test]
        public void AGraphicRegistersWithTheCanvasItBelongsTo()
        {
            Canvas outer = Node("Outer", null).gameObject.AddComponent<Canvas>();
            Canvas inner = Node("Inner", outer.transform).gameObject.AddComponent<Canvas>();
            inner.enabled = false;
            QuadGraphic graphic = Quad(inner.transform, new Vector2(4f, 4f));
            Assert.AreSame(outer, graphic.canvas);
            Assert.AreEqual(1, CanvasGraphicRegistry.GraphicsOfCanvas(outer).Count);
            Assert.AreSame(graphic, CanvasGraphicRegistry.GraphicsOfCanvas(outer)[0]);

            Canvas other = Node("Other", null).gameObject.AddComponent<Canvas>();
            graphic.transform.SetParent(other.transform, false);
            Assert.AreSame(other, graphic.canvas);
            Assert.AreEqual(0, CanvasGraphicRegistry.GraphicsOfCanvas(outer).Count);
            Assert.AreSame(graphic, CanvasGraphicRegistry.GraphicsOfCanvas(other)[0]);
            graphic.enabled = false;
            Assert.AreEqual(0, CanvasGraphicRegistry.GraphicsOfCanvas(other).Count);
            Object.DestroyImmediate(outer.gameObject);
            Object.DestroyImmediate(other.gameObject);
        }

        // The chain: root (a group that blocks nothing, and in some rows a refusing filter after
        // it) > middle > graphic. Each row puts a nearer group or a canvas on the middle object.
        [TestCase("none", false, false)]
        [TestCase("group ignoring parents", false, true)]
        [TestCase("group ignoring parents", true, false)]
        [TestCase("group blocking", false, false)]
        [TestCase("override sorting canvas", true, true)]
        [TestCase("canvas", false, false)]
        public void RaycastFiltersOnTheWayUp(string middleHolds, bool outerFilter, bool accepted)
        {
            RectTransform root = Node("Root", null);
            CanvasGroup outerGroup = root.gameObject.AddComponent<CanvasGroup>();
            CanvasObjects.SetGroupFlags(outerGroup, true, false, false);
            RefusingFilter filter = outerFilter ? root.gameObject.AddComponent<RefusingFilter>() : null;
            RectTransform middle = Node("Middle", root);
            if (middleHolds.StartsWith("group"))
            {
                CanvasGroup group = middle.gameObject.AddComponent<CanvasGroup>();
                CanvasObjects.SetGroupFlags(group, true, true, middleHolds == "group ignoring parents");
            }
            else if (middleHolds.EndsWith("canvas"))
            {
                Canvas canvas = middle.gameObject.AddComponent<Canvas>();
                canvas.overrideSorting = middleHolds == "override sorting canvas";
            }
            QuadGraphic graphic = Quad(middle, new Vector2(4f, 4f));
            Assert.AreEqual(accepted, graphic.AcceptsRaycast(Vector2.zero, null));
            if (filter != null)
                Assert.AreEqual(accepted ? 0 : 1, filter.asked, "the filter above is asked unless the walk stopped below it");
            graphic.enabled = false;
            Assert.IsFalse(graphic.AcceptsRaycast(Vector2.zero, null), "a disabled graphic takes no raycast");
            Object.DestroyImmediate(root.gameObject);
        }

        [Test]
        public void AnEffectWithoutAGraphicComesAndGoesQuietly()
        {
            var gameObject = new GameObject("Effect", typeof(RectTransform));
            Log.Drain();
            CountingEffect effect = gameObject.AddComponent<CountingEffect>();
            effect.enabled = false;
            effect.enabled = true;
            Object.DestroyImmediate(gameObject);
            Assert.AreEqual(0, Log.Drain().Length);
            Assert.AreEqual(0, effect.modified);
        }

        // The finished-mesh form goes through a helper made from the mesh and writes its result
        // back; an effect that raises leaves the mesh as it was.
        [Test]
        public void AnEffectRewritesAFinishedMeshThroughAHelper()
        {
            var gameObject = new GameObject("Effect", typeof(RectTransform));
            CountingEffect effect = gameObject.AddComponent<CountingEffect>();
            effect.addsVertex = true;
            var vh = new VertexHelper();
            QuadGraphic graphic = gameObject.AddComponent<QuadGraphic>();
            graphic.Populate(vh);
            var mesh = new Mesh();
            vh.WriteToMesh(mesh);
#pragma warning disable 618
            effect.ModifyMesh(mesh);
            Assert.AreEqual(5, mesh.vertices.Length);
            Assert.AreEqual(new Vector3(7f, 8f, 0f), mesh.vertices[4]);
            Assert.AreEqual(new[] {0, 1, 2, 2, 3, 0}, mesh.GetIndices(0));
            effect.fails = true;
            Assert.Throws<InvalidOperationException>(() => effect.ModifyMesh(mesh));
#pragma warning restore 618
            Assert.AreEqual(5, mesh.vertices.Length);
            Object.DestroyImmediate(gameObject);
        }

        // An effect added before its graphic finds the graphic later; toggling it marks the mesh.
        [Test]
        public void TogglingAnEffectMarksItsGraphicsMesh()
        {
            var gameObject = new GameObject("Effect", typeof(RectTransform));
            CountingEffect effect = gameObject.AddComponent<CountingEffect>();
            QuadGraphic graphic = gameObject.AddComponent<QuadGraphic>();
            effect.enabled = false;
            effect.enabled = true;
            Assert.AreEqual(3, graphic.vertexMarks);
            Object.DestroyImmediate(gameObject);
        }

        // Inside the layout pass a size change is the layout's own doing: only the mesh follows.
        [Test]
        public void ASizeChangeInsideTheLayoutPassMarksOnlyTheMesh()
        {
            QuadGraphic graphic = Quad(null, new Vector2(4f, 4f));
            var element = new JournalElement("resize", new List<string>()) {actIn = RebuildPhase.Layout};
            element.act = () => graphic.rectTransform.sizeDelta = new Vector2(8f, 8f);
            CanvasRebuildRegistry.RegisterForLayoutRebuild(element);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {1, 2}, new[] {graphic.layoutMarks, graphic.vertexMarks});
            graphic.rectTransform.sizeDelta = new Vector2(6f, 6f);
            Assert.AreEqual(new[] {2, 3}, new[] {graphic.layoutMarks, graphic.vertexMarks});
            Object.DestroyImmediate(graphic.gameObject);
        }
    }
}
