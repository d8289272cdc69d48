using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A layout component that journals every call the layout walks make on it.
    public class RecordingLayout : MonoBehaviour, ILayoutSizeSource, ILayoutContainer
    {
        public static readonly List<string> journal = new List<string>();

        public void CalculateHorizontalInput() { journal.Add("Hin " + name); }
        public void CalculateVerticalInput() { journal.Add("Vin " + name); }
        public void ApplyHorizontalLayout() { journal.Add("Hlay " + name); }
        public void ApplyVerticalLayout() { journal.Add("Vlay " + name); }
        public float MinimumWidth { get { return -1f; } }
        public float PreferredWidth { get { return -1f; } }
        public float FlexibleWidth { get { return -1f; } }
        public float MinimumHeight { get { return -1f; } }
        public float PreferredHeight { get { return -1f; } }
        public float FlexibleHeight { get { return -1f; } }
        public int LayoutPriority { get { return 0; } }
    }

    public class RecordingSelfDriver : MonoBehaviour, ILayoutSelfDriver
    {
        public void ApplyHorizontalLayout() { RecordingLayout.journal.Add("Hself " + name); }
        public void ApplyVerticalLayout() { RecordingLayout.journal.Add("Vself " + name); }
    }

    // Fixed answers to the size queries.
    public class FixedSizeSource : MonoBehaviour, ILayoutSizeSource
    {
        public float minimumWidth = -1f, preferredWidth = -1f, flexibleWidth = -1f;
        public int priority;
        // When set, the first horizontal input step changes the alignment of this group.
        public LayoutGroup realignOnce;
        public int horizontalInputs;

        public void CalculateHorizontalInput()
        {
            horizontalInputs++;
            if (realignOnce != null)
            {
                realignOnce.ChildrenAnchor = TextAnchor.LowerRight;
                realignOnce = null;
            }
        }

        public void CalculateVerticalInput() {}
        public float MinimumWidth { get { return minimumWidth; } }
        public float PreferredWidth { get { return preferredWidth; } }
        public float FlexibleWidth { get { return flexibleWidth; } }
        public float MinimumHeight { get { return -1f; } }
        public float PreferredHeight { get { return -1f; } }
        public float FlexibleHeight { get { return -1f; } }
        public int LayoutPriority { get { return priority; } }
    }

    internal static class LayoutFixtures
    {
        internal static RectTransform Overlay()
        {
            var canvas = new GameObject("Overlay", typeof(RectTransform)).AddComponent<Canvas>();
            canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            return (RectTransform)canvas.transform;
        }

        internal static RectTransform Rect(string name, Transform parent, params Type[] components)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            var rect = (RectTransform)gameObject.transform;
            rect.SetParent(parent, false);
            foreach (Type type in components)
                gameObject.AddComponent(type);
            return rect;
        }

        internal static string Journal()
        {
            string lines = string.Join(",", RecordingLayout.journal.ToArray());
            RecordingLayout.journal.Clear();
            return lines;
        }

        // The registry runs and every earlier request is gone.
        internal static void Settle()
        {
            Canvas.ForceUpdateCanvases();
            RecordingLayout.journal.Clear();
        }
    }

    // Rebuild requests climbing to their root, one pooled task per root, and the four walks.
    public class LayoutRebuild
    {
        [Test]
        public void NothingIsQueuedWithoutAnEnabledDriver()
        {
            RectTransform canvas = LayoutFixtures.Overlay();
            RectTransform plain = LayoutFixtures.Rect("plain", canvas, typeof(FixedSizeSource));
            LayoutFixtures.Settle();
            LayoutRebuildTask.RequestRebuild(plain);
            Assert.AreEqual(0, LayoutRebuildTask.requestCount, "a size source is not a driver");
            RectTransform grouped = LayoutFixtures.Rect("grouped", canvas, typeof(VerticalLayoutGroup));
            LayoutFixtures.Settle();
            grouped.GetComponent<VerticalLayoutGroup>().enabled = false;
            LayoutFixtures.Settle();
            LayoutRebuildTask.RequestRebuild(grouped);
            Assert.AreEqual(0, LayoutRebuildTask.requestCount, "a disabled driver");
            LayoutRebuildTask.RequestRebuild(null);
            Assert.AreEqual(0, LayoutRebuildTask.requestCount);
        }

        [Test]
        public void TheRequestClimbsToTheOutermostEnabledContainer()
        {
            RectTransform outer = LayoutFixtures.Rect("outer", LayoutFixtures.Overlay(), typeof(VerticalLayoutGroup));
            RectTransform middle = LayoutFixtures.Rect("middle", outer, typeof(VerticalLayoutGroup));
            RectTransform inner = LayoutFixtures.Rect("inner", middle, typeof(VerticalLayoutGroup));
            RectTransform leaf = LayoutFixtures.Rect("leaf", inner);
            LayoutFixtures.Settle();
            LayoutRebuildTask.RequestRebuild(leaf);
            Assert.IsTrue(LayoutRebuildTask.IsRequested(outer));
            Assert.AreEqual(1, LayoutRebuildTask.requestCount);
            LayoutFixtures.Settle();

            middle.GetComponent<VerticalLayoutGroup>().enabled = false;
            LayoutFixtures.Settle();
            LayoutRebuildTask.RequestRebuild(leaf);
            Assert.IsTrue(LayoutRebuildTask.IsRequested(inner), "the disabled group stops the climb");
            Assert.AreEqual(1, LayoutRebuildTask.requestCount);
        }

        [Test]
        public void TwoRequestsUnderOneRootHoldOneTask()
        {
            RectTransform root = LayoutFixtures.Rect("root", LayoutFixtures.Overlay(), typeof(VerticalLayoutGroup));
            RectTransform a = LayoutFixtures.Rect("a", root);
            RectTransform b = LayoutFixtures.Rect("b", root);
            LayoutFixtures.Settle();
            Assert.AreEqual(0, LayoutRebuildTask.heldCount, "the pass gave every task back");
            LayoutRebuildTask.RequestRebuild(a);
            int pooled = LayoutRebuildTask.pooledCount;
            LayoutRebuildTask.RequestRebuild(b);
            Assert.AreEqual(1, LayoutRebuildTask.heldCount);
            Assert.AreEqual(pooled, LayoutRebuildTask.pooledCount, "the second task went straight back");
            LayoutFixtures.Settle();
            Assert.AreEqual(0, LayoutRebuildTask.heldCount);
        }

        // Identity hashes of two rect transforms can collide; each root still gets its rebuild.
        [Test]
        public void TasksOfTwoRootsWithOneHashStayApart()
        {
            RectTransform canvas = LayoutFixtures.Overlay();
            RectTransform first = LayoutFixtures.Rect("first", canvas);
            RectTransform second = LayoutFixtures.Rect("second", canvas);
            LayoutRebuildTask a = LayoutRebuildTask.BoundForTest(first, 7);
            Assert.IsFalse(a.Equals(LayoutRebuildTask.BoundForTest(second, 7)));
            Assert.IsTrue(a.Equals(LayoutRebuildTask.BoundForTest(first, 7)));
            Assert.IsFalse(a.Equals(LayoutRebuildTask.BoundForTest(first, 8)));
            Assert.AreEqual(7, a.GetHashCode());
        }

        // Widths for the whole subtree before any height: inputs bottom-up, placement top-down.
        [Test]
        public void TheFourWalksRunInOrder()
        {
            RectTransform a = LayoutFixtures.Rect("A", LayoutFixtures.Overlay(), typeof(RecordingLayout));
            RectTransform b = LayoutFixtures.Rect("B", a, typeof(RecordingLayout));
            LayoutFixtures.Rect("D", b, typeof(RecordingLayout));
            LayoutFixtures.Rect("C", a, typeof(RecordingLayout));
            LayoutFixtures.Settle();
            LayoutRebuildTask.RequestRebuild(b);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual("Hin D,Hin B,Hin C,Hin A,Hlay A,Hlay B,Hlay D,Hlay C,Vin D,Vin B,Vin C,Vin A,Vlay A,Vlay B,Vlay D,Vlay C",
                LayoutFixtures.Journal());
            LayoutRebuildTask.RebuildNow(b);
            Assert.AreEqual("Hin D,Hin B,Hlay B,Hlay D,Vin D,Vin B,Vlay B,Vlay D", LayoutFixtures.Journal(), "at once, one subtree");
        }

        // B's only container is disabled: its child's inputs are still calculated, but B has no
        // driver, so nothing below it is placed.
        [Test]
        public void DisabledComponentsAreSkippedButTheirChildrenStillMeasured()
        {
            RectTransform a = LayoutFixtures.Rect("A", LayoutFixtures.Overlay(), typeof(RecordingLayout));
            RectTransform b = LayoutFixtures.Rect("B", a, typeof(RecordingLayout));
            LayoutFixtures.Rect("D", b, typeof(RecordingLayout));
            b.GetComponent<RecordingLayout>().enabled = false;
            RectTransform bare = LayoutFixtures.Rect("E", a);
            LayoutFixtures.Rect("F", bare, typeof(RecordingLayout));
            LayoutFixtures.Settle();
            LayoutRebuildTask.RebuildNow(a);
            Assert.AreEqual("Hin D,Hin A,Hlay A,Vin D,Vin A,Vlay A", LayoutFixtures.Journal(),
                "E has no layout component at all: neither walk enters it");
        }

        [Test]
        public void ASelfDriverRunsBeforeTheObjectsOtherDrivers()
        {
            RectTransform a = LayoutFixtures.Rect("A", LayoutFixtures.Overlay(), typeof(RecordingLayout), typeof(RecordingSelfDriver));
            LayoutFixtures.Settle();
            LayoutRebuildTask.RebuildNow(a);
            Assert.AreEqual("Hin A,Hself A,Hlay A,Vin A,Vself A,Vlay A", LayoutFixtures.Journal());
        }

        [Test]
        public void ADestroyedRootLeavesTheQueueAndItsTaskGoesBack()
        {
            RectTransform root = LayoutFixtures.Rect("root", LayoutFixtures.Overlay(), typeof(RecordingLayout));
            LayoutFixtures.Settle();
            LayoutRebuildTask.RequestRebuild(root);
            Assert.AreEqual(1, LayoutRebuildTask.heldCount);
            Object.DestroyImmediate(root.gameObject);
            Log.Drain();
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(0, LayoutRebuildTask.heldCount);
            Assert.AreEqual("", LayoutFixtures.Journal());
            Assert.AreEqual(0, Log.Drain().Length);
        }

        [Test]
        public void ReapplyingDrivenPropertiesRequestsARebuild()
        {
            RectTransform root = LayoutFixtures.Rect("root", LayoutFixtures.Overlay(), typeof(VerticalLayoutGroup));
            RectTransform child = LayoutFixtures.Rect("child", root);
            LayoutFixtures.Settle();
            RectTransform.SendReapplyDrivenProperties(child);
            Assert.IsTrue(LayoutRebuildTask.IsRequested(root));
        }
    }

    // Several size sources on one rect transform merged by priority, then by size.
    public class LayoutQueries
    {
        static FixedSizeSource Source(RectTransform rect, float min, float preferred, float flexible, int priority)
        {
            var source = rect.gameObject.AddComponent<FixedSizeSource>();
            source.minimumWidth = min;
            source.preferredWidth = preferred;
            source.flexibleWidth = flexible;
            source.priority = priority;
            return source;
        }

        [Test]
        public void WithoutSourcesEverySizeIsZero()
        {
            RectTransform rect = LayoutFixtures.Rect("bare", null);
            ILayoutSizeSource source;
            Assert.AreEqual(0f, LayoutQuery.GetLayoutValue(rect, e => e.MinimumWidth, 5f, out source) - 5f);
            Assert.IsNull(source);
            for (int axis = 0; axis < 2; axis++)
            {
                Assert.AreEqual(0f, LayoutQuery.MinimumSizeOf(rect, axis));
                Assert.AreEqual(0f, LayoutQuery.PreferredSizeOf(rect, axis));
                Assert.AreEqual(0f, LayoutQuery.FlexibleSizeOf(rect, axis));
            }
            Assert.AreEqual(0f, LayoutQuery.GetLayoutValue(null, e => e.MinimumWidth, 5f), "no rect: 0, not the default");
        }

        // Each case: two sources (min, preferred, flexible, priority), the expected minimum,
        // preferred and flexible widths.
        [TestCase(50f, 20f, -1f, 0, -1f, -1f, -1f, int.MinValue, 50f, 50f, 0f)]
        [TestCase(100f, -1f, -1f, 1, 10f, -1f, -1f, 2, 10f, 10f, 0f)]
        [TestCase(-1f, -1f, -1f, 0, -1f, -1f, -1f, 0, 0f, 0f, 0f)]
        [TestCase(10f, 30f, 2f, 0, 20f, 25f, 1f, 0, 20f, 30f, 2f)]
        [TestCase(10f, 30f, 2f, 3, 20f, 25f, 1f, 0, 10f, 30f, 2f)]
        public void SourcesMergeByPriorityThenSize(float min1, float pref1, float flex1, int prio1,
            float min2, float pref2, float flex2, int prio2, float min, float preferred, float flexible)
        {
            RectTransform rect = LayoutFixtures.Rect("sources", null);
            Source(rect, min1, pref1, flex1, prio1);
            if (prio2 != int.MinValue)
                Source(rect, min2, pref2, flex2, prio2);
            Assert.AreEqual(min, LayoutQuery.MinimumWidthOf(rect));
            Assert.AreEqual(preferred, LayoutQuery.PreferredWidthOf(rect));
            Assert.AreEqual(flexible, LayoutQuery.FlexibleWidthOf(rect));
        }

        // A higher priority wins even with 0 against the default 0 and becomes the source; the
        // first of equal values stays the source.
        [Test]
        public void TheSourceIsTheWinningComponent()
        {
            RectTransform rect = LayoutFixtures.Rect("sources", null);
            FixedSizeSource first = Source(rect, 10f, -1f, -1f, 0);
            Source(rect, 10f, -1f, -1f, 0);
            ILayoutSizeSource source;
            LayoutQuery.GetLayoutValue(rect, e => e.MinimumWidth, 0f, out source);
            Assert.AreSame(first, source);
            FixedSizeSource zero = Source(rect, 0f, -1f, -1f, 1);
            Assert.AreEqual(0f, LayoutQuery.GetLayoutValue(rect, e => e.MinimumWidth, 0f, out source));
            Assert.AreSame(zero, source);
        }

        [Test]
        public void ADisabledLayoutElementIsIgnored()
        {
            RectTransform rect = LayoutFixtures.Rect("element", null, typeof(LayoutElement));
            var element = rect.GetComponent<LayoutElement>();
            Assert.AreEqual(-1f, element.MinimumWidth);
            Assert.AreEqual(-1f, element.PreferredHeight);
            Assert.AreEqual(1, element.LayoutPriority);
            element.MinimumWidth = 40f;
            element.PreferredHeight = 25f;
            Assert.AreEqual(40f, LayoutQuery.MinimumWidthOf(rect));
            Assert.AreEqual(25f, LayoutQuery.PreferredSizeOf(rect, 1));
            element.enabled = false;
            Assert.AreEqual(0f, LayoutQuery.MinimumWidthOf(rect));
            Assert.AreEqual(0f, LayoutQuery.PreferredSizeOf(rect, 1));
        }

        [Test]
        public void BadLayoutSettingsAreRefused()
        {
            RectTransform rect = LayoutFixtures.Rect("group", null, typeof(VerticalLayoutGroup));
            var group = rect.GetComponent<VerticalLayoutGroup>();
            group.spacing = 3f;
            Log.Drain();
            group.spacing = float.NaN;
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("The layout setting spacing must be a finite number; NaN is ignored.", entries[0].message);
            Assert.AreEqual(3f, group.spacing);

            RectOffset padding = group.Padding;
            group.Padding = null;
            group.ChildrenAnchor = (TextAnchor)9;
            group.ChildrenAnchor = (TextAnchor)(-1);
            var element = rect.gameObject.AddComponent<LayoutElement>();
            element.PreferredHeight = float.PositiveInfinity;
            entries = Log.Drain();
            Assert.AreEqual(4, entries.Length);
            Assert.AreEqual("A layout group's padding cannot be null; the padding is kept.", entries[0].message);
            Assert.AreEqual("A layout group's child alignment must be 0 to 8; 9 is ignored.", entries[1].message);
            Assert.AreSame(padding, group.Padding);
            Assert.AreEqual(TextAnchor.UpperLeft, group.ChildrenAnchor);
            Assert.AreEqual(-1f, element.PreferredHeight);
            LayoutRebuildTask.RebuildNow(rect);
            Assert.AreEqual(0, Log.Drain().Length);
        }
    }

    // A vertical group's children placed where the hand computation puts them.
    public class VerticalLayout
    {
        static VerticalLayoutGroup Group(float width, float height, out RectTransform rect)
        {
            return Groups.Make<VerticalLayoutGroup>(width, height, out rect);
        }

        static RectTransform Child(RectTransform parent, float preferredWidth, float preferredHeight)
        {
            RectTransform child = LayoutFixtures.Rect("child", parent, typeof(LayoutElement));
            var element = child.GetComponent<LayoutElement>();
            element.PreferredWidth = preferredWidth;
            element.PreferredHeight = preferredHeight;
            return child;
        }

        static float Top(RectTransform child) { return Groups.Top(child); }
        static float Left(RectTransform child) { return Groups.Left(child); }

        // Padding left 10, right 20, top 5, bottom 5, spacing 4: tops 5, 5 + 30 + 4 = 39,
        // 39 + 40 + 4 = 83; widths 200 - 30 = 170 from x 10 (force-expand width stretches them).
        [Test]
        public void ChildrenStackFromTheTopPadding()
        {
            RectTransform rect;
            VerticalLayoutGroup group = Group(200f, 200f, out rect);
            group.Padding = new RectOffset(10, 20, 5, 5);
            group.spacing = 4f;
            group.forceExpandHeight = false;
            RectTransform[] children = {Child(rect, 20f, 30f), Child(rect, 20f, 40f), Child(rect, 20f, 50f)};
            Canvas.ForceUpdateCanvases();
            float[] tops = {5f, 39f, 83f};
            float[] heights = {30f, 40f, 50f};
            for (int i = 0; i < 3; i++)
            {
                Assert.AreEqual(tops[i], Top(children[i]), "top of child " + i);
                Assert.AreEqual(heights[i], children[i].rect.height, "height of child " + i);
                Assert.AreEqual(170f, children[i].rect.width, "width of child " + i);
                Assert.AreEqual(10f, Left(children[i]), "left of child " + i);
                Assert.AreEqual(new Vector2(0f, 1f), children[i].anchorMin);
                Assert.AreEqual(new Vector2(0f, 1f), children[i].anchorMax);
            }
            Assert.AreEqual(30f, group.MinimumWidth, "no child has a minimum width: the padding");
            Assert.AreEqual(50f, group.PreferredWidth, "the widest preferred width 20 plus the padding");
            Assert.AreEqual(10f + 30f + 4f + 40f + 4f + 50f, group.PreferredHeight, "padding, heights and two spacings");
            Assert.AreEqual(0f, group.FlexibleHeight);
        }

        // Lower right: across, 10 + (100 - (50 + 30)) x 1 = 30; along, nothing stretches, so the
        // column sits at the bottom: 5 + (100 - (20 + 10)) x 1 = 75.
        [Test]
        public void AlignmentPlacesTheSurplus()
        {
            RectTransform rect;
            VerticalLayoutGroup group = Group(100f, 100f, out rect);
            group.Padding = new RectOffset(10, 20, 5, 5);
            group.ChildrenAnchor = TextAnchor.LowerRight;
            group.forceExpandWidth = false;
            group.forceExpandHeight = false;
            RectTransform child = Child(rect, 50f, 20f);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(30f, Left(child));
            Assert.AreEqual(50f, child.rect.width);
            Assert.AreEqual(75f, Top(child));
            group.ChildrenAnchor = TextAnchor.MiddleCenter;
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(20f, Left(child), "10 + 20 x 0.5");
            Assert.AreEqual(40f, Top(child), "5 + 70 x 0.5");
        }

        // Without control the child keeps its own size and is only moved.
        [Test]
        public void WithoutControlChildrenKeepTheirSize()
        {
            RectTransform rect;
            VerticalLayoutGroup group = Group(100f, 100f, out rect);
            group.controlWidth = false;
            group.controlHeight = false;
            group.ChildrenAnchor = TextAnchor.UpperCenter;
            RectTransform child = LayoutFixtures.Rect("sized", rect);
            child.sizeDelta = new Vector2(40f, 10f);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(40f, child.rect.width);
            Assert.AreEqual(10f, child.rect.height);
            Assert.AreEqual(30f, Left(child), "(100 - 40) x 0.5");
            Assert.AreEqual(0f, Top(child));
        }

        [Test]
        public void TheSameValueAgainQueuesNothing()
        {
            RectTransform rect;
            VerticalLayoutGroup group = Group(100f, 100f, out rect);
            group.Padding = new RectOffset(1, 2, 3, 4);
            Canvas.ForceUpdateCanvases();
            group.Padding = group.Padding;
            group.ChildrenAnchor = group.ChildrenAnchor;
            group.spacing = group.spacing;
            Assert.AreEqual(0, LayoutRebuildTask.requestCount);
            group.Padding = new RectOffset(1, 2, 3, 4);
            Assert.IsTrue(LayoutRebuildTask.IsRequested(rect), "another offset object");
        }

        const string MarkDirty = "KestuEngine.UI.LayoutGroup:MarkDirty";

        [Test]
        public void OnlyAResizedRootGroupMarksItself()
        {
            RectTransform rect;
            VerticalLayoutGroup group = Group(100f, 100f, out rect);
            group.controlWidth = false;
            group.controlHeight = false;
            RectTransform nested = LayoutFixtures.Rect("nested", rect, typeof(VerticalLayoutGroup));
            Canvas.ForceUpdateCanvases();
            Assert.IsFalse(nested.GetComponent<VerticalLayoutGroup>().IsRootGroup);
            Assert.IsTrue(group.IsRootGroup);
            long before = Calls.Count(MarkDirty);
            nested.sizeDelta = new Vector2(30f, 30f);
            Assert.AreEqual(0L, Calls.Count(MarkDirty) - before, "nested");
            rect.sizeDelta = new Vector2(120f, 100f);
            Assert.AreEqual(1L, Calls.Count(MarkDirty) - before, "root");
        }

        // Marked from inside the layout pass, the group is rebuilt in the next frame's pass, not in
        // the running one.
        [Test]
        public void AChangeInsideTheLayoutPassWaitsForTheNextFrame()
        {
            RectTransform rect;
            VerticalLayoutGroup group = Group(100f, 100f, out rect);
            RectTransform child = LayoutFixtures.Rect("child", rect, typeof(FixedSizeSource));
            var source = child.GetComponent<FixedSizeSource>();
            Canvas.ForceUpdateCanvases();
            source.realignOnce = group;
            source.horizontalInputs = 0;
            LayoutRebuildTask.RequestRebuild(rect);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(1, source.horizontalInputs);
            Assert.AreEqual(TextAnchor.LowerRight, group.ChildrenAnchor);
            Assert.IsFalse(LayoutRebuildTask.IsRequested(rect), "nothing queued into the running pass");
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(1, source.horizontalInputs);
            Engine.StepFrames(1);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(2, source.horizontalInputs, "the deferred request ran");
            Engine.StepFrames(1);
            Canvas.ForceUpdateCanvases();
            Assert.AreEqual(2, source.horizontalInputs);
        }
    }
}
