using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Canvases and canvas groups from scripts, on the native canvas objects (the host's screen is
    // 1000 x 500).
    public class CanvasScriptTests
    {
        static Canvas NewCanvas(string name, Transform parent = null)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            if (parent != null)
                gameObject.transform.SetParent(parent, false);
            return gameObject.AddComponent<Canvas>();
        }

        // The nested canvas answers with its root's mode and scale, and with its own order only
        // once it overrides sorting.
        [Test]
        public void ANestedCanvasReadsItsRootUntilItOverridesSorting()
        {
            Canvas root = NewCanvas("Root");
            root.renderMode = RenderMode.ScreenSpaceOverlay;
            root.scaleFactor = 2f;
            root.sortingOrder = 4;
            Canvas nested = NewCanvas("Nested", root.transform);
            Assert.IsTrue(root.isRootCanvas);
            Assert.IsFalse(nested.isRootCanvas);
            Assert.AreEqual(root, nested.rootCanvas);
            Assert.AreEqual(RenderMode.ScreenSpaceOverlay, nested.renderMode);
            Assert.AreEqual(2f, nested.scaleFactor);
            Assert.AreEqual(4, nested.sortingOrder);
            nested.sortingOrder = 9;
            Assert.AreEqual(4, nested.sortingOrder, "a nested canvas keeps its root's order");
            nested.overrideSorting = true;
            nested.sortingOrder = 9;
            Assert.AreEqual(9, nested.sortingOrder);
            Assert.AreEqual(4, root.sortingOrder);
            Assert.IsNull(root.worldCamera);
        }

        [Test]
        public void TheScaleFactorKeepsAboveZeroAndIgnoresNaN()
        {
            Canvas canvas = NewCanvas("Scaled");
            canvas.scaleFactor = 0f;
            Assert.AreEqual(1e-4f, canvas.scaleFactor);
            canvas.scaleFactor = float.NaN;
            Assert.AreEqual(1e-4f, canvas.scaleFactor);
            canvas.referencePixelsPerUnit = float.NaN;
            Assert.AreEqual(100f, canvas.referencePixelsPerUnit);
        }

        // Overlays are drawn by their order, whatever order they were enabled in.
        [Test]
        public void OverlaysAreListedByTheirSortingOrder()
        {
            Canvas late = NewCanvas("Late");
            late.renderMode = RenderMode.ScreenSpaceOverlay;
            late.sortingOrder = 5;
            Canvas early = NewCanvas("Early");
            early.renderMode = RenderMode.ScreenSpaceOverlay;
            early.sortingOrder = -1;
            Assert.IsTrue(early.renderOrder < late.renderOrder, early.renderOrder + " " + late.renderOrder);
            Canvas nested = NewCanvas("Nested", late.transform);
            Assert.IsTrue(nested.renderOrder > late.renderOrder, "a nested canvas is not listed");
        }

        // The overlay covers the screen at its scale factor; a point snaps to half units of its
        // rectangle, whose origin is (-250, -125).
        [Test]
        public void AnOverlayCoversTheScreenAndSnapsToItsPixels()
        {
            Canvas canvas = NewCanvas("Overlay");
            canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            canvas.scaleFactor = 2f;
            var rect = (RectTransform)canvas.transform;
            Assert.AreEqual(new Vector2(500f, 250f), rect.sizeDelta);
            Assert.AreEqual(new Vector3(2f, 2f, 2f), rect.localScale);
            Assert.AreEqual(new Vector2(10.3f, 4.2f), RectTransformUtility.PixelAdjustPoint(new Vector2(10.3f, 4.2f), rect, canvas), "not pixel perfect");
            canvas.pixelPerfect = true;
            Assert.AreEqual(new Vector2(10.5f, 4f), RectTransformUtility.PixelAdjustPoint(new Vector2(10.3f, 4.2f), rect, canvas));
            Assert.IsTrue(RectTransformUtility.RectangleContainsScreenPoint(rect, new Vector2(999f, 1f), null));
            Assert.IsFalse(RectTransformUtility.RectangleContainsScreenPoint(rect, new Vector2(1001f, 1f), null));
        }

        [Test]
        public void AGroupClampsItsAlpha()
        {
            CanvasGroup group = new GameObject("Group").AddComponent<CanvasGroup>();
            group.alpha = 2f;
            Assert.AreEqual(1f, group.alpha);
            group.alpha = -1f;
            Assert.AreEqual(0f, group.alpha);
            group.alpha = float.NaN;
            Assert.AreEqual(0f, group.alpha);
            Assert.IsTrue(group.interactable && group.blocksRaycasts && !group.ignoreParentGroups);
        }

        [Test]
        public void ADestroyedCanvasOrGroupRaises()
        {
            Canvas canvas = NewCanvas("Gone");
            CanvasGroup group = canvas.gameObject.AddComponent<CanvasGroup>();
            Object.DestroyImmediate(canvas.gameObject);
            Assert.Throws<NullReferenceException>(() => { var mode = canvas.renderMode; });
            Assert.Throws<NullReferenceException>(() => canvas.scaleFactor = 2f);
            Assert.Throws<NullReferenceException>(() => { float alpha = group.alpha; });
            Assert.IsFalse(RectTransformUtility.RectangleContainsScreenPoint(null, Vector2.zero, null));
        }
    }
}
