using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A canvas text that remembers what it marked and the mesh it made.
    public class ProbeText : Text
    {
        public int layoutMarks;
        public int vertexMarks;
        public int materialMarks;
        public int populates;
        public Vector3[] positions = new Vector3[0];

        protected override void Awake()
        {
            RegisterDirtyLayoutCallback(() => layoutMarks++);
            RegisterDirtyVerticesCallback(() => vertexMarks++);
            RegisterDirtyMaterialCallback(() => materialMarks++);
        }

        protected override void OnPopulateMesh(VertexHelper vh)
        {
            populates++;
            base.OnPopulateMesh(vh);
            var mesh = new Mesh();
            vh.WriteToMesh(mesh);
            positions = mesh.vertices;
            Object.DestroyImmediate(mesh);
        }

        public int[] Marks() { return new[] {layoutMarks, vertexMarks, materialMarks}; }
    }

    // Canvas text from scripts: generation through the text generator in canvas units, what its
    // settings dirty, its layout sizes and the refresh after a font texture rebuild.
    public class CanvasText
    {
        static ProbeText NewText(Canvas canvas, Font font)
        {
            RectTransform rect = MaskFixtures.Node("Text", canvas.transform, Vector2.zero, new Vector2(200f, 50f));
            rect.gameObject.AddComponent<CanvasRenderer>();
            ProbeText text = rect.gameObject.AddComponent<ProbeText>();
            text.font = font;
            return text;
        }

        // The test font: a static font of size 32 whose glyphs are 16 wide and 32 high.
        [Test]
        public void AStaticFontAtHalfItsSizeHalvesThePositions()
        {
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            Font font = TextObjects.NewFont(false, 32, "Pixel");
            ProbeText text = NewText(canvas, font);
            text.fontSize = 16;
            text.text = "AB";
            Engine.StepFrames(1);
            Assert.AreEqual(2f, text.pixelDensity);
            IList<UIVertex> generated = text.renderGenerator.verts;
            Assert.AreEqual(8, text.positions.Length);
            for (int i = 0; i < 8; i++)
                Assert.AreEqual(generated[i].position * 0.5f, text.positions[i]);
            Assert.AreEqual(16f, text.PreferredWidth, "two glyphs of 16 at density 2");
            Assert.AreEqual(new TextGenerator().GetPreferredWidth("AB", text.BuildGenerationSettings(Vector2.zero)) / 2f, text.PreferredWidth);
            Assert.AreEqual(new[] {0f, -1f, 0f, -1f, 0f}, new[] {text.MinimumWidth, text.FlexibleWidth, text.MinimumHeight, text.FlexibleHeight, text.LayoutPriority});

            text.text = "";
            Engine.StepFrames(1);
            Assert.AreEqual(0, text.positions.Length, "no glyphs, no geometry");
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(font);
        }

        [Test]
        public void SettingsDirtyWhatTheyAffect()
        {
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            Font font = TextObjects.NewFont(false, 32, "Pixel");
            ProbeText text = NewText(canvas, font);
            text.text = "AB";
            int[] start = text.Marks();
            text.alignToGlyphBounds = true;
            text.alignToGlyphBounds = true;
            Assert.AreEqual(new[] {start[0], start[1] + 1, start[2]}, text.Marks(), "glyph alignment moves vertices only");
            text.alignment = TextAnchor.LowerRight;
            text.alignment = TextAnchor.LowerRight;
            Assert.AreEqual(new[] {start[0] + 1, start[1] + 2, start[2]}, text.Marks());
            text.lineGap = 1.5f;
            text.text = null;
            Assert.AreEqual("", text.text);
            Assert.AreEqual(new[] {start[0] + 2, start[1] + 4, start[2]}, text.Marks(), "emptying the text moves vertices only");
            text.text = null;
            text.text = "";
            Assert.AreEqual(new[] {start[0] + 2, start[1] + 4, start[2]}, text.Marks());
            text.font = font;
            text.font = null;
            Assert.AreEqual(new[] {start[0] + 3, start[1] + 5, start[2] + 1}, text.Marks());
            Assert.AreEqual(1f, text.pixelDensity, "without a font: the canvas's scale");
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(font);
        }

        // Outside the rebuild passes a font texture rebuild queues the text; inside the graphic
        // pass it regenerates at once.
        [Test]
        public void AFontTextureRebuildRefreshesItsTexts()
        {
            Font font = TextObjects.NewFontFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16);
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            ProbeText text = NewText(canvas, font);
            text.text = "Level 12";
            Engine.StepFrames(1);
            Assert.AreEqual(1, FontRebuildTracker.TrackedCount(font));
            Assert.AreEqual(28, text.positions.Length, "four vertices for each character but the space");
            int populates = text.populates;
            int[] marks = text.Marks();

            TextObjects.RebuildFontTexture(font);
            Assert.AreEqual(new[] {marks[0] + 1, marks[1] + 1, marks[2] + 1}, text.Marks());
            Assert.AreEqual(populates, text.populates);
            Engine.StepFrames(1);
            Assert.AreEqual(populates + 1, text.populates);

            RectTransform quadRect = MaskFixtures.Node("Quad", canvas.transform, Vector2.zero, new Vector2(10f, 10f));
            quadRect.gameObject.AddComponent<CanvasRenderer>();
            var quad = quadRect.gameObject.AddComponent<QuadGraphic>();
            quad.duringPopulate = () => TextObjects.RebuildFontTexture(font);
            marks = text.Marks();
            Engine.StepFrames(1);
            Assert.AreEqual(populates + 2, text.populates, "regenerated inside the graphic pass");
            Assert.AreEqual(marks, text.Marks(), "without queueing");

            text.enabled = false;
            Assert.AreEqual(0, FontRebuildTracker.TrackedCount(font));
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(font);
        }

        [TestCase(0, 0f, 1f)]
        [TestCase(1, 0.5f, 1f)]
        [TestCase(2, 1f, 1f)]
        [TestCase(3, 0f, 0.5f)]
        [TestCase(4, 0.5f, 0.5f)]
        [TestCase(5, 1f, 0.5f)]
        [TestCase(6, 0f, 0f)]
        [TestCase(7, 0.5f, 0f)]
        [TestCase(8, 1f, 0f)]
        [TestCase(9, 0f, 0f)]
        public void AnchorPivots(int anchor, float x, float y)
        {
            Assert.AreEqual(new Vector2(x, y), Text.AnchorPivotOf((TextAnchor)anchor));
        }
    }

    // A raw image that keeps the texture coordinates it made.
    public class ProbeRawImage : RawImage
    {
        public int vertexMarks;
        public Vector2[] uvs = new Vector2[0];

        protected override void Awake()
        {
            RegisterDirtyVerticesCallback(() => vertexMarks++);
        }

        protected override void OnPopulateMesh(VertexHelper vh)
        {
            base.OnPopulateMesh(vh);
            var mesh = new Mesh();
            vh.WriteToMesh(mesh);
            uvs = mesh.uv;
            Object.DestroyImmediate(mesh);
        }
    }

    // Raw images, the navigation value, the pointer correction across displays and the UI's
    // destroy helper from scripts.
    public class RawImageNav
    {
        [Test]
        public void ARawImageShowsItsTextureRegion()
        {
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            RectTransform rect = MaskFixtures.Node("Raw", canvas.transform, Vector2.zero, new Vector2(10f, 10f));
            rect.anchorMin = Vector2.zero;
            rect.anchorMax = Vector2.one;
            rect.gameObject.AddComponent<CanvasRenderer>();
            ProbeRawImage raw = rect.gameObject.AddComponent<ProbeRawImage>();
            Assert.AreSame(Texture2D.whiteTexture, raw.mainTexture, "no texture: the white one");
            Texture2D texture = ImageFixtures.NewTexture(100, 60);
            raw.Texture = texture;
            int marks = raw.vertexMarks;
            raw.Texture = texture;
            raw.UVRegion = new Rect(0.25f, 0f, 0.5f, 2f);
            raw.UVRegion = new Rect(0.25f, 0f, 0.5f, 2f);
            Assert.AreEqual(marks + 1, raw.vertexMarks, "only a new region dirties");
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {new Vector2(0.25f, 0f), new Vector2(0.25f, 2f), new Vector2(0.75f, 2f), new Vector2(0.75f, 0f)}, raw.uvs);

            raw.ApplyNativeSize();
            Assert.AreEqual(new Vector2(50f, 120f), rect.sizeDelta);
            Assert.AreEqual(rect.anchorMin, rect.anchorMax);
            raw.UVRegion = new Rect(0f, 0f, 0.5f, 1f);
            raw.ApplyNativeSize();
            Assert.AreEqual(new Vector2(50f, 60f), rect.sizeDelta);
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(texture);
        }

        [Test]
        public void NavigationValuesCompareNeighboursAsEngineObjects()
        {
            var gone = new GameObject("Gone").AddComponent<Button>();
            var kept = new GameObject("Kept").AddComponent<Button>();
            Object.DestroyImmediate(gone.gameObject);
            var value = new Navigation {mode = Navigation.Mode.Automatic, selectOnUp = gone, selectOnDown = gone, selectOnLeft = gone, selectOnRight = gone};
            Assert.IsTrue(Navigation.AutoValue.Equals(value), "destroyed neighbours equal none");
            value.selectOnLeft = kept;
            Assert.IsFalse(Navigation.AutoValue.Equals(value));
            value.selectOnLeft = null;
            value.mode = Navigation.Mode.Explicit;
            Assert.IsFalse(Navigation.AutoValue.Equals(value));
            Object.DestroyImmediate(kept.gameObject);
        }

        // Rendering 1920 x 1080 on a system height of 1200: a position outside the rendering area
        // moves up by 120 unless the screen is a window (mode 3).
        [TestCase(100f, 1100f, 1080, 0, 1220f)]
        [TestCase(100f, -5f, 1080, 1, 115f)]
        [TestCase(100f, 1100f, 1080, 3, 1100f)]
        [TestCase(100f, 500f, 1080, 0, 500f)]
        [TestCase(100f, 1100f, 1200, 0, 1100f)]
        public void PointersBesideTheRenderingArea(float x, float y, int renderingHeight, int mode, float expectedY)
        {
            Vector3 result = MultiDisplayPointer.RelativeToMainWindow(new Vector3(x, y, 0f), 1920, renderingHeight, 1200, mode);
            Assert.AreEqual(new Vector3(x, expectedY, 0f), result);
        }

        [Test]
        public void DestroyingAChildDetachesItAtOnceAndDestroysItAtTheEndOfTheFrame()
        {
            var parent = new GameObject("Parent");
            var child = new GameObject("Child");
            child.transform.SetParent(parent.transform, false);
            UIObjectDestroy.DestroyObject(child);
            Assert.IsNull(child.transform.parent);
            Assert.AreEqual(0, parent.transform.childCount);
            Assert.IsTrue(child != null, "still there this frame");
            Engine.StepFrames(1);
            Assert.IsTrue(child == null);
            UIObjectDestroy.DestroyObject(child);
            UIObjectDestroy.DestroyInPlace(null);
            Object.DestroyImmediate(parent);
        }
    }
}
