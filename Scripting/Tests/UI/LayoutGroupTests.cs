using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A group that exposes the base operations.
    public class OpenLayoutGroup : LayoutGroup
    {
        public override void CalculateVerticalInput() {}
        public override void ApplyHorizontalLayout() {}
        public override void ApplyVerticalLayout() {}
        public List<RectTransform> Children { get { return rectChildren; } }
        public float Fraction(int axis) { return AlignmentFraction(axis); }
        public float StartOffset(int axis, float required) { return AlignedStartOffset(axis, required); }
        public void Place(RectTransform child, int axis, float position, float size) { PlaceChildAlongAxis(child, axis, position, size); }
    }

    public class FixedExclusion : MonoBehaviour, ILayoutExclusion
    {
        public bool ignores;
        public bool IgnoresLayout { get { return ignores; } }
    }

    internal static class Groups
    {
        internal static T Make<T>(float width, float height, out RectTransform rect) where T : LayoutGroup
        {
            rect = LayoutFixtures.Rect("group", LayoutFixtures.Overlay(), typeof(T));
            rect.anchorMin = new Vector2(0.5f, 0.5f);
            rect.anchorMax = new Vector2(0.5f, 0.5f);
            rect.sizeDelta = new Vector2(width, height);
            return rect.GetComponent<T>();
        }

        internal static RectTransform Sized(RectTransform parent, float min, float preferred, float flexible)
        {
            RectTransform child = LayoutFixtures.Rect("child", parent, typeof(LayoutElement));
            var element = child.GetComponent<LayoutElement>();
            element.MinimumWidth = min;
            element.PreferredWidth = preferred;
            element.FlexibleWidth = flexible;
            element.MinimumHeight = min;
            element.PreferredHeight = preferred;
            element.FlexibleHeight = flexible;
            return child;
        }

        // Distance of the child's left edge from the group's left edge, and of its top edge below
        // the group's top edge.
        internal static float Left(RectTransform child) { return child.localPosition.x + child.rect.xMin - ((RectTransform)child.parent).rect.xMin; }
        internal static float Top(RectTransform child) { return ((RectTransform)child.parent).rect.yMax - (child.localPosition.y + child.rect.yMax); }
    }

    public class LayoutGroupBaseTests
    {
        [Test]
        public void OnlyActiveRectChildrenNotExcludedTakePart()
        {
            RectTransform rect;
            var group = Groups.Make<OpenLayoutGroup>(100f, 100f, out rect);
            RectTransform plain = LayoutFixtures.Rect("plain", rect);
            LayoutFixtures.Rect("inactive", rect).gameObject.SetActive(false);
            new GameObject("transform").transform.SetParent(rect, false);
            RectTransform mixed = LayoutFixtures.Rect("mixed", rect, typeof(FixedExclusion), typeof(FixedExclusion));
            mixed.GetComponents<FixedExclusion>()[0].ignores = true;
            RectTransform excluded = LayoutFixtures.Rect("excluded", rect, typeof(FixedExclusion), typeof(LayoutElement));
            excluded.GetComponent<FixedExclusion>().ignores = true;
            excluded.GetComponent<LayoutElement>().IgnoresLayout = true;
            group.CalculateHorizontalInput();
            Assert.AreEqual(2, group.Children.Count);
            Assert.AreSame(plain, group.Children[0]);
            Assert.AreSame(mixed, group.Children[1]);
        }

        [TestCase(0, 0f, 0f)]
        [TestCase(4, 0.5f, 0.5f)]
        [TestCase(8, 1f, 1f)]
        [TestCase(5, 1f, 0.5f)]
        [TestCase(6, 0f, 1f)]
        public void TheAlignmentFractionIsColumnAndRow(int alignment, float x, float y)
        {
            RectTransform rect;
            var group = Groups.Make<OpenLayoutGroup>(100f, 100f, out rect);
            group.ChildrenAnchor = (TextAnchor)alignment;
            Assert.AreEqual(x, group.Fraction(0));
            Assert.AreEqual(y, group.Fraction(1));
        }

        // 10 + (100 - (50 + 30)) x f; content of 150 overflows: 10 - 80 x 0.5 = -30.
        [TestCase(8, 50f, 30f)]
        [TestCase(4, 150f, -30f)]
        [TestCase(0, 150f, 10f)]
        public void TheStartOffsetSharesTheSurplus(int alignment, float required, float offset)
        {
            RectTransform rect;
            var group = Groups.Make<OpenLayoutGroup>(100f, 100f, out rect);
            group.Padding = new RectOffset(10, 20, 0, 0);
            group.ChildrenAnchor = (TextAnchor)alignment;
            Assert.AreEqual(offset, group.StartOffset(0, required));
        }

        [Test]
        public void PlacingOnTheVerticalAxisAnchorsToTheTop()
        {
            RectTransform rect;
            var group = Groups.Make<OpenLayoutGroup>(100f, 100f, out rect);
            RectTransform child = LayoutFixtures.Rect("child", rect);
            group.Place(child, 1, 10f, 30f);
            Assert.AreEqual(new Vector2(child.anchorMin.x, 1f), child.anchorMin);
            Assert.AreEqual(1f, child.anchorMax.y);
            Assert.AreEqual(30f, child.sizeDelta.y);
            Assert.AreEqual(-25f, child.anchoredPosition.y);
            group.Place(null, 0, 1f, 2f);
        }
    }

    public class LinearLayoutTests
    {
        // Width 100, no padding, spacing 5, three children of minimum 10, preferred 20, flexible 0.
        static HorizontalLayoutGroup Row(float width, bool expand, int alignment, out RectTransform[] children)
        {
            RectTransform rect;
            var group = Groups.Make<HorizontalLayoutGroup>(width, 50f, out rect);
            group.spacing = 5f;
            group.forceExpandWidth = expand;
            group.ChildrenAnchor = (TextAnchor)alignment;
            children = new[] {Groups.Sized(rect, 10f, 20f, 0f), Groups.Sized(rect, 10f, 20f, 0f), Groups.Sized(rect, 10f, 20f, 0f)};
            Canvas.ForceUpdateCanvases();
            return group;
        }

        [TestCase(100f, false, 0, 20f, 0f, 25f, 50f)]
        [TestCase(100f, true, 0, 30f, 0f, 35f, 70f)]
        [TestCase(55f, false, 0, 15f, 0f, 20f, 40f)]
        [TestCase(100f, false, 2, 20f, 30f, 55f, 80f)]
        public void ChildrenShareTheRow(float width, bool expand, int alignment, float childWidth, float x0, float x1, float x2)
        {
            RectTransform[] children;
            HorizontalLayoutGroup group = Row(width, expand, alignment, out children);
            float[] xs = {x0, x1, x2};
            for (int i = 0; i < 3; i++)
            {
                Assert.AreEqual(childWidth, children[i].rect.width, "width of child " + i);
                Assert.AreEqual(xs[i], Groups.Left(children[i]), "left of child " + i);
            }
            Assert.AreEqual(40f, group.MinimumWidth);
            Assert.AreEqual(70f, group.PreferredWidth);
            Assert.AreEqual(expand ? 3f : 0f, group.FlexibleWidth);
        }

        [Test]
        public void AGroupWithoutChildrenReportsItsPadding()
        {
            RectTransform rect;
            var group = Groups.Make<HorizontalLayoutGroup>(100f, 100f, out rect);
            group.Padding = new RectOffset(1, 2, 3, 4);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(3f, group.MinimumWidth);
            Assert.AreEqual(3f, group.PreferredWidth);
            Assert.AreEqual(7f, group.MinimumHeight);
            Assert.AreEqual(7f, group.PreferredHeight);
            Assert.AreEqual(0f, group.FlexibleWidth);
            Assert.AreEqual(0f, group.FlexibleHeight);
        }

        // Top padding 10 plus (100 - 20 - 30) x 0.5 for middle alignment, with or without expand.
        [TestCase(true)]
        [TestCase(false)]
        public void WithoutHeightControlAChildKeepsItsHeight(bool expand)
        {
            RectTransform rect;
            var group = Groups.Make<HorizontalLayoutGroup>(100f, 100f, out rect);
            group.Padding = new RectOffset(0, 0, 10, 10);
            group.controlHeight = false;
            group.forceExpandHeight = expand;
            group.ChildrenAnchor = TextAnchor.MiddleLeft;
            RectTransform child = LayoutFixtures.Rect("child", rect);
            child.sizeDelta = new Vector2(10f, 30f);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(30f, child.rect.height);
            Assert.AreEqual(35f, Groups.Top(child));
        }

        [Test]
        public void AMinimumAboveTheRoomIsKept()
        {
            RectTransform rect;
            Groups.Make<HorizontalLayoutGroup>(100f, 40f, out rect);
            RectTransform child = Groups.Sized(rect, 60f, 80f, 0f);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(60f, child.rect.height);
        }
    }

    public class GridLayoutTests
    {
        static GridLayoutGroup Grid(float width, float height, int children, out RectTransform[] placed)
        {
            RectTransform rect;
            var grid = Groups.Make<GridLayoutGroup>(width, height, out rect);
            placed = new RectTransform[children];
            for (int i = 0; i < children; i++)
                placed[i] = LayoutFixtures.Rect("cell" + i, rect);
            return grid;
        }

        [Test]
        public void AFlexibleGridFitsItsWidth()
        {
            RectTransform[] cells;
            GridLayoutGroup grid = Grid(250f, 400f, 7, out cells);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(100f, grid.MinimumWidth);
            Assert.AreEqual(300f, grid.PreferredWidth);
            Assert.AreEqual(400f, grid.MinimumHeight);
            Assert.AreEqual(400f, grid.PreferredHeight);
            Assert.AreEqual(-1f, grid.FlexibleWidth);
            for (int i = 0; i < 7; i++)
            {
                Assert.AreEqual(100f * (i % 2), Groups.Left(cells[i]), "column of cell " + i);
                Assert.AreEqual(100f * (i / 2), Groups.Top(cells[i]), "row of cell " + i);
                Assert.AreEqual(new Vector2(100f, 100f), cells[i].rect.size);
            }
        }

        [Test]
        public void AFixedColumnCountGivesTheRows()
        {
            RectTransform[] cells;
            GridLayoutGroup grid = Grid(300f, 300f, 6, out cells);
            grid.constraint = GridLayoutGroup.Constraint.FixedColumnCount;
            grid.constraintCount = 3;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(200f, grid.PreferredHeight, "ceil(6 / 3 - 0.001) = 2 rows");
            Assert.AreEqual(300f, grid.PreferredWidth);
            Assert.AreEqual(100f, Groups.Top(cells[5]));
            grid.constraintCount = 0;
            Assert.AreEqual(1, grid.constraintCount);
        }

        [Test]
        public void TheStartCornerAndAxisChooseTheOrder()
        {
            RectTransform[] cells;
            GridLayoutGroup grid = Grid(200f, 200f, 4, out cells);
            grid.startCorner = GridLayoutGroup.Corner.LowerRight;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(100f, Groups.Left(cells[0]));
            Assert.AreEqual(100f, Groups.Top(cells[0]));
            Assert.AreEqual(0f, Groups.Left(cells[1]), "fills leftwards");
            Assert.AreEqual(100f, Groups.Top(cells[1]));

            grid.startCorner = GridLayoutGroup.Corner.UpperLeft;
            grid.startAxis = GridLayoutGroup.Axis.Vertical;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(0f, Groups.Left(cells[1]), "columns first: children 0 and 1 share column 0");
            Assert.AreEqual(100f, Groups.Top(cells[1]));
            Assert.AreEqual(100f, Groups.Left(cells[2]));
        }

        // Zero-size cells fit without end: one row; a short row is aligned in the group.
        [Test]
        public void ZeroCellsShareOneRowAndAShortRowIsAligned()
        {
            RectTransform[] cells;
            GridLayoutGroup grid = Grid(200f, 200f, 3, out cells);
            grid.cellSize = Vector2.zero;
            Canvas.ForceUpdateCanvases();
            for (int i = 0; i < 3; i++)
                Assert.AreEqual(0f, Groups.Top(cells[i]));

            grid.cellSize = new Vector2(0.0000001f, 10f);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(0f, Groups.Top(cells[2]), "a tiny cell step does not overflow the count");

            grid.cellSize = new Vector2(50f, 50f);
            grid.ChildrenAnchor = TextAnchor.UpperCenter;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(25f, Groups.Left(cells[0]), "(200 - 150) x 0.5");
        }
    }

    public class FitterTests
    {
        static AspectRatioFitter Fitter(Vector2 parentSize, AspectRatioFitter.AspectMode mode, float ratio)
        {
            RectTransform parent = LayoutFixtures.Rect("parent", null);
            parent.sizeDelta = parentSize;
            RectTransform rect = LayoutFixtures.Rect("fitted", parent);
            var fitter = rect.gameObject.AddComponent<AspectRatioFitter>();
            fitter.aspectRatio = ratio;
            fitter.aspectMode = mode;
            return fitter;
        }

        [TestCase(400f, 100f, 3, 200f, 100f)]
        [TestCase(100f, 400f, 3, 100f, 50f)]
        [TestCase(400f, 100f, 4, 400f, 200f)]
        [TestCase(100f, 400f, 4, 800f, 400f)]
        [TestCase(200f, 100f, 3, 200f, 100f)]
        public void TheFitStaysInsideOrCoversTheParent(float width, float height, int mode, float fittedWidth, float fittedHeight)
        {
            AspectRatioFitter fitter = Fitter(new Vector2(width, height), (AspectRatioFitter.AspectMode)mode, 2f);
            var rect = (RectTransform)fitter.transform;
            Assert.AreEqual(new Vector2(fittedWidth, fittedHeight), rect.rect.size);
            Assert.AreEqual(Vector2.zero, rect.anchorMin);
            Assert.AreEqual(Vector2.one, rect.anchorMax);
        }

        [Test]
        public void OneSideFollowsTheOther()
        {
            AspectRatioFitter fitter = Fitter(new Vector2(100f, 100f), AspectRatioFitter.AspectMode.NoAspect, 2f);
            var rect = (RectTransform)fitter.transform;
            rect.sizeDelta = new Vector2(80f, 10f);
            fitter.aspectMode = AspectRatioFitter.AspectMode.HeightFromWidth;
            Assert.AreEqual(40f, rect.rect.height);
            rect.sizeDelta = new Vector2(60f, rect.sizeDelta.y);
            Assert.AreEqual(30f, rect.rect.height, "a new width refits at once");
            fitter.aspectMode = AspectRatioFitter.AspectMode.WidthFromHeight;
            Assert.AreEqual(60f, rect.rect.width);
            // Ratio 0 is not validated: the height from the width is infinite.
            fitter.aspectMode = AspectRatioFitter.AspectMode.HeightFromWidth;
            fitter.aspectRatio = 0f;
            Assert.IsTrue(float.IsPositiveInfinity(rect.sizeDelta.y), "size delta " + rect.sizeDelta.y);
        }

        [Test]
        public void WithoutARectParentTheParentSizeIsZero()
        {
            var rect = (RectTransform)new GameObject("fitted", typeof(RectTransform)).transform;
            rect.SetParent(new GameObject("plain").transform, false);
            var fitter = rect.gameObject.AddComponent<AspectRatioFitter>();
            fitter.aspectMode = AspectRatioFitter.AspectMode.FitInsideParent;
            Assert.AreEqual(Vector2.zero, rect.sizeDelta);
        }

        [Test]
        public void AContentSizeFitterTakesThePreferredOrMinimumSize()
        {
            RectTransform rect = LayoutFixtures.Rect("fitted", LayoutFixtures.Overlay(), typeof(LayoutElement), typeof(ContentSizeFitter));
            var element = rect.GetComponent<LayoutElement>();
            element.MinimumWidth = 15f;
            element.PreferredWidth = 70f;
            element.MinimumHeight = 5f;
            rect.sizeDelta = new Vector2(33f, 44f);
            var fitter = rect.GetComponent<ContentSizeFitter>();
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(new Vector2(33f, 44f), rect.rect.size, "both NoFit: nothing controlled");
            fitter.horizontalFit = ContentSizeFitter.FitMode.FitToPreferred;
            fitter.verticalFit = ContentSizeFitter.FitMode.FitToMinimum;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(new Vector2(70f, 5f), rect.rect.size);
        }

        [Test]
        public void AnInactiveFitterRequestsNothing()
        {
            RectTransform rect = LayoutFixtures.Rect("fitted", LayoutFixtures.Overlay(), typeof(ContentSizeFitter));
            var fitter = rect.GetComponent<ContentSizeFitter>();
            fitter.enabled = false;
            Canvas.ForceUpdateCanvases();
            fitter.horizontalFit = ContentSizeFitter.FitMode.FitToPreferred;
            Assert.AreEqual(0, LayoutRebuildTask.requestCount);
            fitter.enabled = true;
            Assert.IsTrue(LayoutRebuildTask.IsRequested(rect));
        }
    }

    public class LayoutElementTests
    {
        [Test]
        public void ANewElementSetsNothingAtPriorityOne()
        {
            var element = LayoutFixtures.Rect("element", null, typeof(LayoutElement)).GetComponent<LayoutElement>();
            float[] sizes = {element.MinimumWidth, element.MinimumHeight, element.PreferredWidth, element.PreferredHeight,
                element.FlexibleWidth, element.FlexibleHeight};
            foreach (float size in sizes)
                Assert.AreEqual(-1f, size);
            Assert.AreEqual(1, element.LayoutPriority);
            Assert.IsFalse(element.IgnoresLayout);
        }

        [Test]
        public void OnlyALiveChangeRequestsARebuild()
        {
            RectTransform root = LayoutFixtures.Rect("root", LayoutFixtures.Overlay(), typeof(VerticalLayoutGroup));
            var element = LayoutFixtures.Rect("element", root, typeof(LayoutElement)).GetComponent<LayoutElement>();
            element.PreferredWidth = 10f;
            Canvas.ForceUpdateCanvases();
            element.PreferredWidth = 10f;
            Assert.AreEqual(0, LayoutRebuildTask.requestCount, "the same value");
            element.enabled = false;
            Canvas.ForceUpdateCanvases();
            element.PreferredWidth = 20f;
            Assert.AreEqual(0, LayoutRebuildTask.requestCount, "disabled");
            element.enabled = true;
            Assert.IsTrue(LayoutRebuildTask.IsRequested(root), "enabling");
            Canvas.ForceUpdateCanvases();
            element.PreferredWidth = 30f;
            Assert.IsTrue(LayoutRebuildTask.IsRequested(root));
        }

        [Test]
        public void AnElementOnAPlainTransformNeverRequests()
        {
            Canvas.ForceUpdateCanvases();
            var element = new GameObject("plain").AddComponent<LayoutElement>();
            element.PreferredWidth = 5f;
            element.enabled = false;
            element.enabled = true;
            Assert.AreEqual(0, LayoutRebuildTask.requestCount);
        }
    }

    public class CanvasScalerTests
    {
        // The test host's screen is 1000 x 500.
        static CanvasScaler Scaler(out Canvas canvas)
        {
            canvas = new GameObject("Scaled", typeof(RectTransform)).AddComponent<Canvas>();
            canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            return canvas.gameObject.AddComponent<CanvasScaler>();
        }

        static float Factor(CanvasScaler scaler, Canvas canvas, Vector2 reference, CanvasScaler.ScreenMatchMode mode, float match)
        {
            scaler.scaleMode = CanvasScaler.CanvasScaleMode.ScaleToScreenSize;
            scaler.referenceResolution = reference;
            scaler.screenMatchMode = mode;
            scaler.matchWidthOrHeight = match;
            Engine.StepFrames(1);
            return canvas.scaleFactor;
        }

        // Both ratios 2: every mode gives 2. Width ratio 2 and height ratio 1: blended in log
        // space 2^(1 - t), expand the smaller, shrink the larger.
        [TestCase(500f, 250f, 0, 0.3f, 2f)]
        [TestCase(500f, 250f, 1, 0f, 2f)]
        [TestCase(500f, 250f, 2, 0f, 2f)]
        [TestCase(500f, 500f, 0, 0f, 2f)]
        [TestCase(500f, 500f, 0, 1f, 1f)]
        [TestCase(500f, 500f, 0, 0.5f, 1.41421354f)]
        [TestCase(500f, 500f, 0, -3f, 2f)]
        [TestCase(500f, 500f, 0, 7f, 1f)]
        [TestCase(500f, 500f, 1, 0f, 1f)]
        [TestCase(500f, 500f, 2, 0f, 2f)]
        public void TheScreenSizeSetsTheFactor(float width, float height, int mode, float match, float factor)
        {
            Canvas canvas;
            CanvasScaler scaler = Scaler(out canvas);
            float got = Factor(scaler, canvas, new Vector2(width, height), (CanvasScaler.ScreenMatchMode)mode, match);
            Assert.IsTrue(Math.Abs(got - factor) < 1e-6f, "factor " + got);
        }

        [Test]
        public void ANestedCanvasIsLeftAlone()
        {
            Canvas root;
            Scaler(out root);
            var nested = LayoutFixtures.Rect("nested", root.transform).gameObject.AddComponent<Canvas>();
            var scaler = nested.gameObject.AddComponent<CanvasScaler>();
            scaler.scaleFactor = 3f;
            Engine.StepFrames(1);
            Assert.AreEqual(1f, nested.scaleFactor);
        }

        [Test]
        public void TheSettersClamp()
        {
            Canvas canvas;
            CanvasScaler scaler = Scaler(out canvas);
            scaler.scaleFactor = 0f;
            Assert.AreEqual(0.01f, scaler.scaleFactor);
            scaler.referenceResolution = new Vector2(0f, -0.000001f);
            Assert.AreEqual(0.00001f, scaler.referenceResolution.x);
            Assert.AreEqual(-0.00001f, scaler.referenceResolution.y);
            scaler.defaultSpriteDPI = 0.5f;
            Assert.AreEqual(1f, scaler.defaultSpriteDPI);
        }

        // An unknown density counts as 96 dots per inch: 96 / 72 points, sprites 100 x 72 / 96.
        [Test]
        public void ThePhysicalSizeFollowsTheDensity()
        {
            Canvas canvas;
            CanvasScaler scaler = Scaler(out canvas);
            scaler.scaleMode = CanvasScaler.CanvasScaleMode.FixedPhysicalSize;
            Engine.StepFrames(1);
            float dpi = Screen.dpi == 0f ? 96f : Screen.dpi;
            Assert.AreEqual(dpi / 72f, canvas.scaleFactor);
            Assert.AreEqual(100f * 72f / 96f, canvas.referencePixelsPerUnit);
        }

        [Test]
        public void OnlyAChangeOfItsOwnValueIsWrittenAndDisablingRestores()
        {
            Canvas canvas;
            CanvasScaler scaler = Scaler(out canvas);
            scaler.scaleFactor = 3f;
            Engine.StepFrames(1);
            Assert.AreEqual(3f, canvas.scaleFactor);
            canvas.scaleFactor = 2f;
            Engine.StepFrames(1);
            Assert.AreEqual(2f, canvas.scaleFactor, "the computed value did not change");
            scaler.referencePixelsPerUnit = 50f;
            Engine.StepFrames(1);
            Assert.AreEqual(50f, canvas.referencePixelsPerUnit);
            scaler.enabled = false;
            Assert.AreEqual(1f, canvas.scaleFactor);
            Assert.AreEqual(100f, canvas.referencePixelsPerUnit);
        }
    }
}
