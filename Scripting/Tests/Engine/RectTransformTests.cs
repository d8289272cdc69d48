using System;
using System.Reflection;
using System.Runtime.InteropServices;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Lets a test hand the event a delegate of another type under the event's own type, as
    // unverified code could.
    [StructLayout(LayoutKind.Explicit)]
    struct DelegatePun
    {
        [FieldOffset(0)] public Action other;
        [FieldOffset(0)] public RectTransform.ReapplyDrivenProperties asReapply;
    }

    // Rect transform edits that combine several engine calls, and the reapply callback.
    public class RectTransformTests
    {
        static RectTransform.ReapplyDrivenProperties[] subscribed = new RectTransform.ReapplyDrivenProperties[0];
        static string calls;

        public RectTransformTests()
        {
            foreach (RectTransform.ReapplyDrivenProperties handler in subscribed)
                RectTransform.reapplyDrivenProperties -= handler;
            subscribed = new RectTransform.ReapplyDrivenProperties[0];
            calls = "";
            Log.Drain();
        }

        static RectTransform Make(string name)
        {
            return new GameObject(name, typeof(RectTransform)).GetComponent<RectTransform>();
        }

        static RectTransform Centred(string name)
        {
            RectTransform rect = Make(name);
            rect.pivot = new Vector2(0.5f, 0.5f);
            rect.anchoredPosition = Vector2.zero;
            rect.sizeDelta = new Vector2(100, 100);
            return rect;
        }

        // Placement edits of transforms and rect transforms allocate nothing in scripts.
        [Test]
        public void EditsAllocateNothing()
        {
            RectTransform rect = Centred("Edited");
            Transform parent = new GameObject("Parent").transform;
            var corners = new Vector3[4];
            for (int pass = 0; pass < 2; pass++)
            {
                long before = Alloc.Count();
                rect.position = rect.position + new Vector3(1, 0, 0);
                rect.Translate(new Vector3(0, 1, 0));
                rect.Rotate(new Vector3(0, 0, 1), 10);
                rect.offsetMin = new Vector2(-40, -50);
                rect.offsetMax = new Vector2(60, 50);
                rect.SetInsetAndSizeFromParentEdge(RectTransform.Edge.Top, 10, 50);
                rect.SetSizeWithCurrentAnchors(RectTransform.Axis.Horizontal, 80);
                rect.GetWorldCorners(corners);
                parent.SetParent(null, false);
                long allocated = Alloc.Count() - before;
                if (pass == 1)
                    Assert.AreEqual(0L, allocated, "managed allocations");
            }
        }

        // A centred 100 x 100 rect: the lower-left offset moves by the rest of the pivot, the
        // upper-right one by the pivot itself.
        [TestCase("min", -40f, -50f, 90f, 5f)]
        [TestCase("max", 60f, 50f, 110f, 5f)]
        [TestCase("minWide", -60f, -50f, 110f, -5f)]
        public void OffsetsResizeAndMoveTheRect(string corner, float x, float y, float width, float anchoredX)
        {
            RectTransform rect = Centred("Offset");
            if (corner == "max")
                rect.offsetMax = new Vector2(x, y);
            else
                rect.offsetMin = new Vector2(x, y);
            Assert.AreEqual(new Vector2(width, 100), rect.sizeDelta);
            Assert.AreEqual(new Vector2(anchoredX, 0), rect.anchoredPosition);
        }

        [Test]
        public void InsetFromTheTopEdgeAnchorsToIt()
        {
            RectTransform rect = Centred("Edge");
            rect.anchorMin = new Vector2(0.25f, 0.5f);
            rect.anchorMax = new Vector2(0.75f, 0.5f);
            rect.SetInsetAndSizeFromParentEdge(RectTransform.Edge.Top, 10, 50);
            Assert.AreEqual(new Vector2(0.25f, 1), rect.anchorMin);
            Assert.AreEqual(new Vector2(0.75f, 1), rect.anchorMax);
            Assert.AreEqual(new Vector2(100, 50), rect.sizeDelta);
            Assert.AreEqual(new Vector2(0, -35), rect.anchoredPosition);

            rect.SetInsetAndSizeFromParentEdge((RectTransform.Edge)7, 4, 20);
            Assert.AreEqual(new Vector2(0, 1), rect.anchorMin);
            Assert.AreEqual(new Vector2(14, -35), rect.anchoredPosition);
        }

        [Test]
        public void OnlyARectTransformParentHasASize()
        {
            RectTransform rect = Make("Child");
            Assert.AreEqual(Vector2.zero, rect.GetParentSize());
            rect.SetParent(new GameObject("Plain").transform, false);
            Assert.AreEqual(Vector2.zero, rect.GetParentSize());
            RectTransform parent = Centred("Parent");
            rect.SetParent(parent, false);
            Assert.AreEqual(new Vector2(100, 100), rect.GetParentSize());

            rect.anchorMin = new Vector2(0.25f, 0);
            rect.anchorMax = new Vector2(0.75f, 1);
            rect.SetSizeWithCurrentAnchors(RectTransform.Axis.Horizontal, 80);
            Assert.AreEqual(30f, rect.sizeDelta.x);
            Vector2 before = rect.sizeDelta;
            Assert.Throws<IndexOutOfRangeException>(() => rect.SetSizeWithCurrentAnchors((RectTransform.Axis)2, 1));
            Assert.AreEqual(before, rect.sizeDelta);
        }

        [Test]
        public void CornersNeedFourElementsAndFillOnlyThose()
        {
            RectTransform rect = Centred("Corners");
            rect.position = new Vector3(10, 20, 0);
            var sentinel = new Vector3(7, 7, 7);
            var shortArray = new Vector3[] {sentinel, sentinel, sentinel};
            rect.GetWorldCorners(shortArray);
            Assert.LogContains(RectTransform.WorldCornersError);
            Assert.AreEqual(new Vector3[] {sentinel, sentinel, sentinel}, shortArray);
            rect.GetLocalCorners(null);
            Assert.LogContains(RectTransform.LocalCornersError);

            var five = new Vector3[] {sentinel, sentinel, sentinel, sentinel, sentinel};
            rect.GetWorldCorners(five);
            Assert.AreEqual(new Vector3[] {new Vector3(-40, -30, 0), new Vector3(-40, 70, 0), new Vector3(60, 70, 0),
                new Vector3(60, -30, 0), sentinel}, five);
            Assert.LogIsEmpty();
        }

        [Test]
        public void AnchoredPosition3DKeepsTheLocalXAndY()
        {
            RectTransform rect = Centred("Deep");
            rect.anchoredPosition3D = new Vector3(3, 4, 5);
            Assert.AreEqual(new Vector2(3, 4), rect.anchoredPosition);
            Assert.AreEqual(5f, rect.localPosition.z);
        }

        static void Subscribe(RectTransform.ReapplyDrivenProperties handler)
        {
            RectTransform.reapplyDrivenProperties += handler;
            var more = new RectTransform.ReapplyDrivenProperties[subscribed.Length + 1];
            subscribed.CopyTo(more, 0);
            more[subscribed.Length] = handler;
            subscribed = more;
        }

        static void First(RectTransform driven) { calls += "first:" + driven.name + ";"; }
        static void Second(RectTransform driven) { calls += "second:" + driven.name + ";"; }

        [Test]
        public void ReapplyCallsEverySubscriberInOrder()
        {
            RectTransform rect = Make("Driven");
            RectTransform.SendReapplyDrivenProperties(rect);
            Assert.AreEqual("", calls);
            Subscribe(First);
            Subscribe(Second);
            RectTransform.SendReapplyDrivenProperties(rect);
            Assert.AreEqual("first:Driven;second:Driven;", calls);
            RectTransform.reapplyDrivenProperties -= First;
            calls = "";
            RectTransform.SendReapplyDrivenProperties(rect);
            Assert.AreEqual("second:Driven;", calls);
        }

        // The event's field: the UI's layout rebuild subscribes once its class is first used, for
        // the rest of the process, so the test empties the field itself and puts it back.
        static readonly FieldInfo s_ReapplyField = typeof(RectTransform).GetField("s_ReapplyDrivenProperties", BindingFlags.NonPublic | BindingFlags.Static);

        // Into an empty event the runtime's combine hands the delegate back, which is not of the
        // event's type; beside a subscriber the runtime refuses to combine the two types.
        [Test]
        public void ADelegateOfAnotherTypeIsRefusedAndChangesNothing()
        {
            var pun = new DelegatePun();
            pun.other = () => calls += "other;";
            RectTransform rect = Make("Driven");
            object held = s_ReapplyField.GetValue(null);
            try
            {
                s_ReapplyField.SetValue(null, null);
                Assert.Throws<InvalidCastException>(() => RectTransform.reapplyDrivenProperties += pun.asReapply);
                Assert.IsNull(s_ReapplyField.GetValue(null), "the empty event stays empty");
                RectTransform.SendReapplyDrivenProperties(rect);
                Assert.AreEqual("", calls);

                Subscribe(First);
                Assert.Throws<ArgumentException>(() => RectTransform.reapplyDrivenProperties += pun.asReapply);
                RectTransform.SendReapplyDrivenProperties(rect);
                Assert.AreEqual("first:Driven;", calls, "the subscriber alone");
            }
            finally
            {
                s_ReapplyField.SetValue(null, held);
            }
        }
    }
}
