using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    public class CountingClipProvider : IClipProvider
    {
        public int applied;
        public void ApplyClipping() { applied++; }
    }

    // The clip providers run once a frame between the passes; nested masks share a rectangle.
    public class ClipRegistryTests
    {
        // The passes run once the rebuild registry exists: it subscribes when first used.
        static void StartRebuilds()
        {
            CanvasRebuildRegistry.IsRebuildingLayout();
        }

        [Test]
        public void AProviderRegisteredTwiceClipsOncePerFrameEvenWithNothingQueued()
        {
            StartRebuilds();
            var provider = new CountingClipProvider();
            ClipProviderRegistry.RegisterClipProvider(provider);
            ClipProviderRegistry.RegisterClipProvider(provider);
            ClipProviderRegistry.RegisterClipProvider(null);
            try
            {
                Engine.StepFrames(3);
                Assert.AreEqual(3, provider.applied);
            }
            finally
            {
                ClipProviderRegistry.UnregisterClipProvider(provider);
            }
            Engine.StepFrames(1);
            Assert.AreEqual(3, provider.applied);
        }

        // Rectangles as (x, y, width, height).
        [TestCase(0f, 0f, 10f, 10f, 5f, 5f, 10f, 10f, 5f, 5f, 5f, 5f)]
        [TestCase(0f, 0f, 10f, 10f, 20f, 0f, 5f, 5f, 0f, 0f, 0f, 0f)]
        [TestCase(0f, 0f, 10f, 10f, 10f, 2f, 5f, 5f, 10f, 2f, 0f, 5f)]
        public void IntersectingRectangles(float ax, float ay, float aw, float ah, float bx, float by, float bw, float bh,
            float x, float y, float w, float h)
        {
            Rect result = ClipRectUtility.IntersectRects(new Rect(ax, ay, aw, ah), new Rect(bx, by, bw, bh));
            Assert.AreEqual(new Rect(x, y, w, h), result);
        }

        static RectMask2D Mask(string name, Transform parent, Vector2 position, Vector2 size)
        {
            return MaskFixtures.Node(name, parent, position, size).gameObject.AddComponent<RectMask2D>();
        }

        // Masks of 10 x 10 centred at the canvas origin and at the given offset: apart and
        // touching give no rectangle; a single mask its own.
        [TestCase(20f, false, 0f, 0f, 0f, 0f)]
        [TestCase(10f, false, 0f, 0f, 0f, 0f)]
        [TestCase(4f, true, -1f, -5f, 6f, 10f)]
        public void TheCommonRectangleOfTwoMasks(float offset, bool valid, float x, float y, float w, float h)
        {
            Canvas canvas = new GameObject("Canvas", typeof(RectTransform)).AddComponent<Canvas>();
            RectMask2D first = Mask("First", canvas.transform, Vector2.zero, new Vector2(10f, 10f));
            RectMask2D second = Mask("Second", canvas.transform, new Vector2(offset, 0f), new Vector2(10f, 10f));
            bool isValid;
            Rect common = ClipRectUtility.FindCommonClipRect(new List<RectMask2D> {first, second}, out isValid);
            Assert.AreEqual(valid, isValid);
            Assert.AreEqual(new Rect(x, y, w, h), common);
            common = ClipRectUtility.FindCommonClipRect(new List<RectMask2D> {second}, out isValid);
            Assert.IsTrue(isValid);
            Assert.AreEqual(new Rect(offset - 5f, -5f, 10f, 10f), common);
            ClipRectUtility.FindCommonClipRect(new List<RectMask2D>(), out isValid);
            Assert.IsFalse(isValid);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // An enabled mask is a provider: each frame it clips to what it shares with the live masks
        // above it.
        [Test]
        public void AnEnabledMaskClipsToWhatItSharesWithTheMasksAbove()
        {
            Canvas canvas = new GameObject("Canvas", typeof(RectTransform)).AddComponent<Canvas>();
            RectMask2D outer = Mask("Outer", canvas.transform, Vector2.zero, new Vector2(10f, 10f));
            RectMask2D inner = Mask("Inner", outer.transform, new Vector2(4f, 0f), new Vector2(10f, 10f));
            StartRebuilds();
            Engine.StepFrames(1);
            Assert.IsTrue(inner.clipRectValid);
            Assert.AreEqual(new Rect(-1f, -5f, 6f, 10f), inner.clipRect);
            outer.enabled = false;
            Engine.StepFrames(1);
            Assert.AreEqual(new Rect(-1f, -5f, 10f, 10f), inner.clipRect, "a disabled mask neither clips nor is shared");
            Object.DestroyImmediate(canvas.gameObject);
        }
    }
}
