using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Cache = KestuEngine.UI.StencilMaterialCache;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Canvas hierarchies for the masking tests, and the stencil settings of a material.
    static class MaskFixtures
    {
        static readonly string[] s_StencilProperties =
        {
            "_StencilRef", "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask", "_ColorMask", "_UseAlphaClip", "_MainTex",
        };

        public static Material StencilBase()
        {
            var material = new Material(Graphics.NewShader(s_StencilProperties));
            material.name = "Base";
            return material;
        }

        // The rebuild passes run from the canvases' will-render event once the registry exists.
        public static Canvas NewCanvas(RenderMode mode)
        {
            CanvasRebuildRegistry.IsRebuildingLayout();
            var canvas = new GameObject("Canvas", typeof(RectTransform)).AddComponent<Canvas>();
            canvas.renderMode = mode;
            return canvas;
        }

        public static RectTransform Node(string name, Transform parent, Vector2 position, Vector2 size)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            var rect = (RectTransform)gameObject.transform;
            rect.SetParent(parent, false);
            rect.anchorMin = rect.anchorMax = new Vector2(0.5f, 0.5f);
            rect.sizeDelta = size;
            rect.anchoredPosition = position;
            return rect;
        }

        public static Image Panel(string name, Transform parent, Material material, bool withMask)
        {
            RectTransform rect = Node(name, parent, Vector2.zero, new Vector2(100f, 100f));
            rect.gameObject.AddComponent<CanvasRenderer>();
            Image image = rect.gameObject.AddComponent<Image>();
            image.material = material;
            if (withMask)
                rect.gameObject.AddComponent<Mask>();
            return image;
        }

        // (reference, operation, comparison, read mask, write mask, colour mask)
        public static int[] Stencil(Material material)
        {
            return new[]
            {
                material.GetInt("_StencilRef"), material.GetInt("_StencilOp"), material.GetInt("_StencilComp"), material.GetInt("_StencilReadMask"),
                material.GetInt("_StencilWriteMask"), material.GetInt("_ColorMask"),
            };
        }

        public static Material Drawn(Graphic graphic) { return CanvasObjects.MaterialOf(graphic.canvasRenderer, 0, false); }
        public static Material Popped(Graphic graphic) { return CanvasObjects.MaterialOf(graphic.canvasRenderer, 0, true); }
    }

    // Stencil masks from scripts: the variants masks and the graphics below them draw with, read
    // back from their canvas renderers after a frame.
    public class StencilMasks
    {
        [Test]
        public void NestedMasksSetOneBitALevelAndGraphicsTestEveryBitAbove()
        {
            int before = Cache.count;
            Material baseMaterial = MaskFixtures.StencilBase();
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.ScreenSpaceOverlay);
            Image outer = MaskFixtures.Panel("Outer", canvas.transform, baseMaterial, true);
            Image middle = MaskFixtures.Panel("Middle", outer.transform, baseMaterial, true);
            Image inner = MaskFixtures.Panel("Inner", middle.transform, baseMaterial, true);
            Image underOne = MaskFixtures.Panel("UnderOne", outer.transform, baseMaterial, false);
            Image underThree = MaskFixtures.Panel("UnderThree", inner.transform, baseMaterial, false);
            Image twin = MaskFixtures.Panel("Twin", inner.transform, baseMaterial, false);
            Engine.StepFrames(1);

            Assert.AreEqual(new[] {1, 2, 8, 255, 255, 15}, MaskFixtures.Stencil(MaskFixtures.Drawn(outer)), "top level: replace with 1, always");
            Assert.AreEqual(new[] {1, 1, 8, 255, 255, 0}, MaskFixtures.Stencil(MaskFixtures.Popped(outer)), "its pop zeroes the stencil");
            Assert.AreEqual(new[] {3, 2, 3, 1, 3, 15}, MaskFixtures.Stencil(MaskFixtures.Drawn(middle)));
            Assert.AreEqual(new[] {1, 2, 3, 1, 3, 0}, MaskFixtures.Stencil(MaskFixtures.Popped(middle)));
            Assert.AreEqual(new[] {7, 2, 3, 3, 7, 15}, MaskFixtures.Stencil(MaskFixtures.Drawn(inner)));
            Assert.AreEqual(new[] {1, 0, 3, 1, 0, 15}, MaskFixtures.Stencil(MaskFixtures.Drawn(underOne)), "under one mask: keep, equal 1");
            Assert.AreEqual(new[] {7, 0, 3, 7, 0, 15}, MaskFixtures.Stencil(MaskFixtures.Drawn(underThree)));
            Assert.AreEqual(1, underOne.stencilDepth);
            Assert.IsTrue(MaskFixtures.Drawn(outer).IsKeywordEnabled(Cache.AlphaClipKeyword), "a writing variant clips clear pixels");
            Assert.IsFalse(MaskFixtures.Drawn(underOne).IsKeywordEnabled(Cache.AlphaClipKeyword));
            Assert.AreSame(MaskFixtures.Drawn(underThree), MaskFixtures.Drawn(twin), "equal settings over one base share a variant");

            outer.GetComponent<Mask>().showMaskGraphic = false;
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {1, 2, 8, 255, 255, 0}, MaskFixtures.Stencil(MaskFixtures.Drawn(outer)), "a hidden mask graphic writes no colour");
            Assert.AreEqual(new[] {1, 0, 3, 1, 0, 15}, MaskFixtures.Stencil(MaskFixtures.Drawn(underOne)), "but still clips");

            outer.GetComponent<Mask>().enabled = false;
            Engine.StepFrames(1);
            Assert.AreSame(baseMaterial, MaskFixtures.Drawn(outer));
            Assert.AreEqual(new[] {1, 2, 8, 255, 255, 15}, MaskFixtures.Stencil(MaskFixtures.Drawn(middle)), "the next mask is top level now");
            Assert.AreSame(baseMaterial, MaskFixtures.Drawn(underOne));
            Object.DestroyImmediate(canvas.gameObject);
            Engine.StepFrames(1);
            Assert.AreEqual(before, Cache.count, "every variant went back to the cache");
            Object.DestroyImmediate(baseMaterial);
        }

        // The ninth level logs an error and draws unmasked; a mask without a graphic counts for
        // nothing.
        [Test]
        public void NineNestedMasksAndAMaskWithoutAGraphic()
        {
            Material baseMaterial = MaskFixtures.StencilBase();
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.ScreenSpaceOverlay);
            Transform parent = canvas.transform;
            var masks = new List<Image>();
            for (int i = 0; i < 9; i++)
            {
                masks.Add(MaskFixtures.Panel("Mask" + i, parent, baseMaterial, true));
                parent = masks[i].transform;
            }
            RectTransform bare = MaskFixtures.Node("Bare", canvas.transform, Vector2.zero, new Vector2(10f, 10f));
            bare.gameObject.AddComponent<Mask>();
            Image belowBare = MaskFixtures.Panel("BelowBare", bare, baseMaterial, false);
            Log.Drain();
            Engine.StepFrames(1);

            LogEntry error = Assert.LogContains(
                "The mask on Mask8 lies below eight other masks: stencil masks nest at most eight deep, so it does not clip.");
            Assert.AreEqual(Engine.InstanceIDOf(masks[8].gameObject), error.instanceID);
            Assert.AreSame(baseMaterial, MaskFixtures.Drawn(masks[8]));
            Assert.AreEqual(new[] {255, 2, 3, 127, 255, 15}, MaskFixtures.Stencil(MaskFixtures.Drawn(masks[7])), "the eighth still masks");
            Assert.AreSame(baseMaterial, MaskFixtures.Drawn(belowBare));
            Assert.AreEqual(0, belowBare.stencilDepth);
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(baseMaterial);
        }
    }

    // Both masks filter raycasts to their own rectangle while they are enabled.
    public class MaskRaycasts
    {
        [TestCase(false)]
        [TestCase(true)]
        public void AGraphicBelowAMaskTakesRaycastsOnlyInsideIt(bool rectangular)
        {
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.ScreenSpaceOverlay);
            Image panel = MaskFixtures.Panel("Panel", canvas.transform, null, false);
            Behaviour mask = rectangular ? (Behaviour)panel.gameObject.AddComponent<RectMask2D>() : panel.gameObject.AddComponent<Mask>();
            RectTransform wide = MaskFixtures.Node("Wide", panel.transform, Vector2.zero, new Vector2(300f, 20f));
            wide.gameObject.AddComponent<CanvasRenderer>();
            Image leaf = wide.gameObject.AddComponent<Image>();
            Engine.StepFrames(1);
            var centre = new Vector2(Screen.width / 2f, Screen.height / 2f);
            Assert.IsTrue(leaf.AcceptsRaycast(centre, null));
            Assert.IsFalse(leaf.AcceptsRaycast(centre + new Vector2(80f, 0f), null), "outside the 100-wide mask");
            mask.enabled = false;
            Assert.IsTrue(leaf.AcceptsRaycast(centre + new Vector2(80f, 0f), null));
            Object.DestroyImmediate(canvas.gameObject);
        }
    }

    // The shared stencil variants: reference counts, the settings they carry and the base
    // materials they refuse.
    public class StencilMaterialCache
    {
        [Test]
        public void EqualRequestsShareAVariantUntilTheLastRelease()
        {
            Material baseMaterial = MaskFixtures.StencilBase();
            int before = Cache.count;
            Material first = Cache.Add(baseMaterial, 1, 2, 8, 15);
            Material second = Cache.Add(baseMaterial, 1, 2, 8, 15, 255, 255);
            Assert.AreSame(first, second);
            Assert.AreNotSame(baseMaterial, first);
            Assert.AreEqual(before + 1, Cache.count);
            Assert.AreEqual("Stencil Id:1, Op:2, Comp:8, WriteMask:255, ReadMask:255, ColorMask:15, AlphaClip:True (Base)", first.name);
            Assert.AreNotSame(first, Cache.Add(baseMaterial, 1, 2, 8, 15, 1, 255), "another read mask is another variant");

            Cache.Release(first);
            Engine.StepFrames(1);
            Assert.IsTrue(first != null, "one reference is still held");
            Cache.Release(first);
            Assert.IsTrue(first != null, "destroyed at the end of the frame, not at once");
            Engine.StepFrames(1);
            Assert.IsTrue(first == null);
            Cache.Release(first);
            Cache.Release(baseMaterial);
            Assert.AreEqual(before + 1, Cache.count, "releasing what the cache did not make changes nothing");
            Cache.ReleaseAll();
            Assert.AreEqual(0, Cache.count);
            Object.DestroyImmediate(baseMaterial);
        }

        // (stencil id, operation, write mask, colour mask): a variant is made unless the request
        // changes nothing; it clips clear pixels only when it writes the stencil.
        [TestCase(0, 0, 255, 15, false, false)]
        [TestCase(0, 0, 255, 0, true, false)]
        [TestCase(1, 0, 255, 15, true, false)]
        [TestCase(1, 2, 0, 15, true, false)]
        [TestCase(1, 2, 255, 15, true, true)]
        public void VariantsAndAlphaClip(int stencilRef, int operation, int writeMask, int colourMask, bool made, bool clips)
        {
            Material baseMaterial = MaskFixtures.StencilBase();
            int before = Cache.count;
            Material variant = Cache.Add(baseMaterial, stencilRef, operation, 3, colourMask, 255, writeMask);
            Assert.AreEqual(made, !ReferenceEquals(variant, baseMaterial));
            Assert.AreEqual(before + (made ? 1 : 0), Cache.count);
            if (made)
            {
                Assert.AreEqual(new[] {stencilRef, operation, 3, 255, writeMask, colourMask}, MaskFixtures.Stencil(variant));
                Assert.AreEqual(clips, variant.IsKeywordEnabled(Cache.AlphaClipKeyword));
                Assert.AreEqual(clips ? 1 : 0, variant.GetInt("_UseAlphaClip"));
            }
            Cache.Release(variant);
            Assert.AreEqual(before, Cache.count);
            Object.DestroyImmediate(baseMaterial);
        }

        [Test]
        public void ABaseWithoutAStencilPropertyIsUsedUnchangedWithAWarningEachTime()
        {
            var baseMaterial = new Material(Graphics.NewShader(new[] {"_StencilRef", "_MainTex"}));
            baseMaterial.name = "Plain";
            int before = Cache.count;
            Log.Drain();
            Assert.AreSame(baseMaterial, Cache.Add(baseMaterial, 1, 2, 8, 15));
            Assert.AreSame(baseMaterial, Cache.Add(baseMaterial, 1, 2, 8, 15));
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(2, entries.Length);
            Assert.AreEqual("Material Plain has no _StencilOp property: it draws unmasked.", entries[1].message);
            Assert.AreEqual(Engine.InstanceIDOf(baseMaterial), entries[1].instanceID);
            Assert.AreEqual(before, Cache.count);
            Assert.IsNull(Cache.Add(null, 1, 2, 8, 15));
            Object.DestroyImmediate(baseMaterial);
        }
    }

    // Rectangular masks from scripts: the clip rectangles and cull states their graphics get.
    public class RectClipping
    {
        static Image Leaf(Transform parent, Vector2 position)
        {
            RectTransform rect = MaskFixtures.Node("Leaf", parent, position, new Vector2(20f, 20f));
            rect.gameObject.AddComponent<CanvasRenderer>();
            return rect.gameObject.AddComponent<Image>();
        }

        static RectMask2D RectMask(Transform parent, Vector2 position)
        {
            return MaskFixtures.Node("RectMask", parent, position, new Vector2(100f, 100f)).gameObject.AddComponent<RectMask2D>();
        }

        // Outer mask x -50 to 50; the inner one 100 wide at the offset; the leaf at the inner's
        // centre.
        [TestCase(40f, true, -10f, 60f, false)]
        [TestCase(120f, false, 0f, 0f, true)]
        public void NestedMasksClipToTheirIntersection(float offset, bool clips, float x, float width, bool culled)
        {
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            RectMask2D outer = RectMask(canvas.transform, Vector2.zero);
            RectMask2D inner = RectMask(outer.transform, new Vector2(offset, 0f));
            Image leaf = Leaf(inner.transform, Vector2.zero);
            Image outside = Leaf(outer.transform, new Vector2(300f, 0f));
            Engine.StepFrames(1);
            Assert.AreSame(inner, leaf.parentClipMask);
            Rect clip;
            Assert.AreEqual(clips, CanvasObjects.ClipOf(leaf.canvasRenderer, out clip));
            if (clips)
                Assert.AreEqual(new Rect(x, -50f, width, 100f), clip);
            Assert.AreEqual(culled, leaf.canvasRenderer.cull);
            Assert.IsTrue(outside.canvasRenderer.cull, "wholly outside its mask");
            Object.DestroyImmediate(canvas.gameObject);
        }

        // A mask scrolled off its overlay canvas culls all its graphics; in the world it does not.
        [TestCase(0, true)]
        [TestCase(2, false)]
        public void AMaskOffItsRootCanvas(int renderMode, bool culled)
        {
            var mode = (RenderMode)renderMode;
            Canvas canvas = MaskFixtures.NewCanvas(mode);
            var canvasRect = (RectTransform)canvas.transform;
            if (mode == RenderMode.WorldSpace)
                canvasRect.sizeDelta = new Vector2(200f, 200f);
            Engine.StepFrames(1);
            RectMask2D mask = RectMask(canvas.transform, new Vector2(canvasRect.rect.width + 1000f, 0f));
            Image leaf = Leaf(mask.transform, Vector2.zero);
            Engine.StepFrames(1);
            Assert.AreEqual(culled, leaf.canvasRenderer.cull);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // A canvas that sorts on its own between mask and graphic hides the mask; above the mask
        // it changes nothing.
        [TestCase(true, false)]
        [TestCase(false, true)]
        public void ASortingCanvasIsARenderRoot(bool between, bool clipped)
        {
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            Transform parent = canvas.transform;
            RectMask2D mask;
            RectTransform sorting;
            if (between)
            {
                mask = RectMask(parent, Vector2.zero);
                sorting = MaskFixtures.Node("Sorting", mask.transform, Vector2.zero, new Vector2(100f, 100f));
            }
            else
            {
                sorting = MaskFixtures.Node("Sorting", parent, Vector2.zero, new Vector2(100f, 100f));
                mask = RectMask(sorting, Vector2.zero);
            }
            Canvas sub = sorting.gameObject.AddComponent<Canvas>();
            sub.overrideSorting = true;
            Image leaf = Leaf(between ? (Transform)sorting : mask.transform, Vector2.zero);
            leaf.enabled = false;
            leaf.enabled = true;
            Assert.AreEqual(clipped ? mask : null, MaskHierarchy.NearestRectClipFor(leaf));
            Assert.AreEqual(clipped ? mask : null, leaf.parentClipMask);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // A graphic added later gets the unchanged rectangle on the next pass; one leaving the
        // mask loses its clipping at once and is shown again; culling is announced once.
        [Test]
        public void TargetsComingAndGoing()
        {
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            RectMask2D mask = RectMask(canvas.transform, Vector2.zero);
            Image first = Leaf(mask.transform, Vector2.zero);
            Engine.StepFrames(1);
            Image later = Leaf(mask.transform, new Vector2(10f, 0f));
            Rect clip;
            Engine.StepFrames(1);
            Assert.IsTrue(CanvasObjects.ClipOf(later.canvasRenderer, out clip));
            Assert.AreEqual(new Rect(-50f, -50f, 100f, 100f), clip);

            var heard = new List<bool>();
            first.onCullStateChanged.AddListener(heard.Add);
            ((RectTransform)first.transform).anchoredPosition = new Vector2(500f, 0f);
            Engine.StepFrames(2);
            Assert.AreEqual(new[] {true}, heard.ToArray());
            Assert.IsTrue(first.canvasRenderer.cull);

            first.maskable = false;
            Assert.IsFalse(CanvasObjects.ClipOf(first.canvasRenderer, out clip), "unregistered at once");
            Assert.IsFalse(first.canvasRenderer.cull);
            Assert.AreEqual(new[] {true, false}, heard.ToArray());
            Assert.IsNull(first.parentClipMask);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // Rectangles of negative size are normalised; a rectangle that is not finite (a canvas
        // scaled to nothing) culls nothing.
        [TestCase(0f, 0f, 10f, 10f, 15f, 5f, -10f, 2f, true)]
        [TestCase(0f, 0f, 10f, 10f, 10f, 0f, 5f, 5f, false)]
        [TestCase(0f, 0f, 10f, 10f, float.NaN, 0f, 5f, 5f, true)]
        public void Overlaps(float ax, float ay, float aw, float ah, float bx, float by, float bw, float bh, bool overlaps)
        {
            Assert.AreEqual(overlaps, CanvasRectCalculator.Overlaps(new Rect(ax, ay, aw, ah), new Rect(bx, by, bw, bh)));
        }
    }
}
