using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The scroll view: its position, bounds and scrollbars, its drag, wheel and frame motion.
    // Figures are worked out by hand from the view and content sizes.
    public class ScrollRects
    {
        static void AreClose(float expected, float actual, float tolerance, string what)
        {
            if (!(Math.Abs(expected - actual) <= tolerance))
                Assert.Fail(what + ": expected " + expected + ", got " + actual);
        }

        // A view of the size at the centre of an overlay canvas, with a content child of the size
        // and pivot anchored at the view's centre.
        static ScrollRect View(float viewWidth, float viewHeight, float contentWidth, float contentHeight, Vector2 pivot,
            out RectTransform content)
        {
            RectTransform view = LayoutFixtures.Rect("View", LayoutFixtures.Overlay());
            view.anchorMin = view.anchorMax = new Vector2(0.5f, 0.5f);
            view.sizeDelta = new Vector2(viewWidth, viewHeight);
            content = LayoutFixtures.Rect("Content", view);
            content.anchorMin = content.anchorMax = new Vector2(0.5f, 0.5f);
            content.pivot = pivot;
            content.sizeDelta = new Vector2(contentWidth, contentHeight);
            content.anchoredPosition = Vector2.zero;
            var scroll = view.gameObject.AddComponent<ScrollRect>();
            scroll.content = content;
            LayoutFixtures.Settle();
            return scroll;
        }

        // The content's left and bottom edges less the view's, in the view's space.
        static Vector2 ContentMinInView(ScrollRect scroll, RectTransform content)
        {
            var view = (RectTransform)scroll.transform;
            return (Vector2)content.localPosition + content.rect.min - view.rect.min;
        }

        static Vector2 Screen(ScrollRect scroll, float x, float y)
        {
            return RectTransformUtility.WorldToScreenPoint(null, scroll.transform.TransformPoint(new Vector3(x, y, 0f)));
        }

        static PointerEventArgs Pointer(Vector2 position, PointerButton button)
        {
            return new PointerEventArgs(null) {pointerPosition = position, pointerButton = button};
        }

        static void Drag(ScrollRect scroll, Vector2 from, Vector2 to, PointerButton button)
        {
            scroll.OnPotentialDragStart(Pointer(from, button));
            scroll.OnDragBegin(Pointer(from, button));
            scroll.OnDragMove(Pointer(to, button));
        }

        [TestCase(0f, 0f)]
        [TestCase(0.5f, 50f)]
        [TestCase(1f, 100f)]
        public void APositionShowsThatFractionOfTheHiddenContent(float fraction, float viewMinPastContentMin)
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 200f, 100f, new Vector2(0.5f, 0.5f), out content);
            scroll.HorizontalScrollFraction = fraction;
            AreClose(-viewMinPastContentMin, ContentMinInView(scroll, content).x, 1e-4f, "content min");
            AreClose(fraction, scroll.HorizontalScrollFraction, 1e-6f, "read back");
            Assert.LogIsEmpty();
        }

        // 0.00005 of 100 hidden units moves 0.005: ignored, and the velocity is kept; a real move
        // stops the axis.
        [Test]
        public void AMoveOfAHundredthOfAUnitOrLessIsIgnored()
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 200f, 100f, new Vector2(0.5f, 0.5f), out content);
            scroll.HorizontalScrollFraction = 0.5f;
            Vector3 before = content.localPosition;
            scroll.Velocity = new Vector2(5f, 5f);
            scroll.HorizontalScrollFraction = 0.50005f;
            Assert.AreEqual(before, content.localPosition);
            Assert.AreEqual(new Vector2(5f, 5f), scroll.Velocity);
            scroll.HorizontalScrollFraction = 0.6f;
            AreClose(before.x - 10f, content.localPosition.x, 1e-4f, "moved");
            Assert.AreEqual(new Vector2(0f, 5f), scroll.Velocity);
        }

        // Content 40 high in a view 100 high with its pivot at its top counts as filling the view,
        // top edge kept: nothing springs back and no vertical scrolling is needed.
        [Test]
        public void ShortContentFillsTheViewFromItsPivot()
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 100f, 40f, new Vector2(0.5f, 1f), out content);
            content.anchoredPosition = new Vector2(0f, 50f);
            Scrollbar bar = NewScrollbar("Bar", scroll.transform, 20f);
            scroll.verticalScrollbar = bar;
            scroll.verticalScrollbarVisibility = ScrollRect.ScrollbarVisibility.AutoHide;
            LayoutFixtures.Settle();
            Engine.StepFrames(3);
            Assert.AreEqual(new Vector2(0f, 50f), content.anchoredPosition);
            Assert.AreEqual(0f, scroll.VerticalScrollFraction, "the view's bottom is the padded content's bottom");
            Assert.IsFalse(bar.gameObject.activeSelf, "nothing to scroll: the bar hides");
            Assert.LogIsEmpty();
        }

        static Scrollbar NewScrollbar(string name, Transform parent, float width)
        {
            RectTransform rect = LayoutFixtures.Rect(name, parent);
            rect.anchorMin = new Vector2(1f, 0f);
            rect.anchorMax = new Vector2(1f, 1f);
            rect.pivot = new Vector2(1f, 1f);
            rect.sizeDelta = new Vector2(width, 0f);
            var bar = rect.gameObject.AddComponent<Scrollbar>();
            bar.growDirection = GrowDirection.TowardTop;
            return bar;
        }

        // A drag of 100 units to the right from the content's left edge at the view's: the
        // elastic band leaves 200 x (1 - 1 / (100 x 0.55 / 200 + 1)) = 43.137 past the edge in a
        // view 200 wide; clamped stops at the edge; unrestricted follows; a right-button drag
        // does nothing.
        [TestCase(ScrollRect.MovementType.Elastic, PointerButton.Left, 43.13725f)]
        [TestCase(ScrollRect.MovementType.Clamped, PointerButton.Left, 0f)]
        [TestCase(ScrollRect.MovementType.Unrestricted, PointerButton.Left, 100f)]
        [TestCase(ScrollRect.MovementType.Elastic, PointerButton.Right, 0f)]
        public void DraggingPastTheEdge(ScrollRect.MovementType movement, PointerButton button, float pastEdge)
        {
            RectTransform content;
            ScrollRect scroll = View(200f, 200f, 400f, 200f, new Vector2(0.5f, 0.5f), out content);
            scroll.movementType = movement;
            scroll.HorizontalScrollFraction = 0f;
            float startX = content.anchoredPosition.x;
            Drag(scroll, Screen(scroll, 0f, 0f), Screen(scroll, 100f, 0f), button);
            AreClose(pastEdge, ContentMinInView(scroll, content).x, 1e-3f, "past the left edge");
            AreClose(startX + pastEdge, content.anchoredPosition.x, 1e-3f, "anchored");
            Assert.AreEqual(0f, content.anchoredPosition.y, "the content is as high as the view");
            Assert.LogIsEmpty();
        }

        // A view collapsed to no width stretches nothing past the edge (no division by zero).
        [Test]
        public void ACollapsedViewStretchesNothing()
        {
            RectTransform content;
            ScrollRect scroll = View(0f, 200f, 400f, 200f, new Vector2(0.5f, 0.5f), out content);
            scroll.HorizontalScrollFraction = 0f;
            float startX = content.anchoredPosition.x;
            Drag(scroll, Screen(scroll, 0f, 0f), Screen(scroll, 100f, 0f), PointerButton.Left);
            Assert.AreEqual(startX, content.anchoredPosition.x);
            Engine.StepFrames(2);
            Assert.IsFalse(float.IsNaN(content.anchoredPosition.x) || float.IsNaN(scroll.Velocity.x));
        }

        // One simulated second of 60 frames at rate 0.135 leaves 13.5 % of the velocity; the
        // content travels the sum of the frames' velocities times the frame time.
        [Test]
        public void InertiaDeceleratesByTheRatePerSecond()
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 10000f, 100f, new Vector2(0.5f, 0.5f), out content);
            scroll.Velocity = new Vector2(1000f, 0f);
            float startX = content.anchoredPosition.x;
            double expectedX = startX;
            double speed = 1000.0;
            double frameFactor = Math.Pow(0.135, 1.0 / 60.0);
            for (int frame = 0; frame < 60; frame++)
            {
                speed *= frameFactor;
                expectedX += speed / 60.0;
            }
            Engine.StepFrames(60);
            AreClose(135f, scroll.Velocity.x, 0.05f, "velocity after a second");
            AreClose((float)expectedX, content.anchoredPosition.x, 0.05f, "travelled");
            Assert.AreEqual(0f, scroll.Velocity.y);
        }

        // 1.05 units per second falls below 1 on the second frame (1.05 x 0.135^(1/60) twice):
        // the axis stops there.
        [Test]
        public void ASpeedBelowOneUnitPerSecondStops()
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 10000f, 100f, new Vector2(0.5f, 0.5f), out content);
            scroll.Velocity = new Vector2(1.05f, 0f);
            Engine.StepFrames(1);
            Assert.IsTrue(scroll.Velocity.x > 1f, "still moving after one frame");
            Engine.StepFrames(1);
            Assert.AreEqual(Vector2.zero, scroll.Velocity);
            float stoppedAt = content.anchoredPosition.x;
            Engine.StepFrames(3);
            Assert.AreEqual(stoppedAt, content.anchoredPosition.x);
        }

        // Content 50 units below the view's top springs back by one step of the critically damped
        // spring from rest: 50 x (1 + x) / (1 + x + 0.48 x^2 + 0.235 x^3) remains, x = 2 dt / T,
        // with T the elasticity, three times it in a frame with a scroll event.
        [TestCase(false, 0.1f)]
        [TestCase(true, 0.3f)]
        public void TheElasticReturnIsSlowerWhileScrolling(bool scrolled, float smoothTime)
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 100f, 400f, new Vector2(0.5f, 0.5f), out content);
            scroll.VerticalScrollFraction = 1f;
            Vector2 edge = content.anchoredPosition;
            content.anchoredPosition = edge - new Vector2(0f, 50f);
            scroll.scrollSensitivity = 0f;
            if (scrolled)
                scroll.OnScrollWheel(new PointerEventArgs(null) {scrollAmount = new Vector2(0f, 1f)});
            Engine.StepFrames(1);
            double x = 2.0 * Time.unscaledDeltaTime / smoothTime;
            double remaining = 50.0 * (1.0 + x) / (1.0 + x + 0.48 * x * x + 0.235 * x * x * x);
            AreClose((float)remaining, edge.y - content.anchoredPosition.y, 1e-3f, "below the edge");
        }

        // The wheel's y is turned over; a view that moves on one axis only takes the other wheel
        // axis when that is the larger.
        [TestCase(false, true, 5f, 1f, 0f, 5f)]
        [TestCase(false, true, 1f, 5f, 0f, -5f)]
        [TestCase(true, false, 1f, 5f, -5f, 0f)]
        [TestCase(true, false, 5f, 1f, 5f, 0f)]
        [TestCase(true, true, 2f, 3f, 2f, -3f)]
        public void TheWheelMovesTheContentByItsDelta(bool horizontal, bool vertical, float wheelX, float wheelY, float movedX, float movedY)
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 1000f, 1000f, new Vector2(0.5f, 0.5f), out content);
            scroll.horizontal = horizontal;
            scroll.vertical = vertical;
            scroll.OnScrollWheel(new PointerEventArgs(null) {scrollAmount = new Vector2(wheelX, wheelY)});
            Assert.AreEqual(new Vector2(movedX, movedY), content.anchoredPosition);
        }

        // Two wheel events in one frame raise the event once, with the position; still frames
        // raise nothing.
        [Test]
        public void ThePositionEventFiresOncePerFrameThatMoved()
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 1000f, 1000f, new Vector2(0.5f, 0.5f), out content);
            var heard = new List<Vector2>();
            scroll.positionChangedEvent.AddListener(position => heard.Add(position));
            Engine.StepFrames(2);
            Assert.AreEqual(0, heard.Count, "nothing moved");
            var wheel = new PointerEventArgs(null) {scrollAmount = new Vector2(0f, -30f)};
            scroll.OnScrollWheel(wheel);
            scroll.OnScrollWheel(wheel);
            Engine.StepFrames(1);
            Assert.AreEqual(1, heard.Count);
            AreClose(0.5f - 60f / 900f, heard[0].y, 1e-5f, "60 units up shows more of the bottom");
            Engine.StepFrames(2);
            Assert.AreEqual(1, heard.Count, "nothing moved since");
        }

        // The knob shows the share in view and the position; moving the knob moves the content.
        [Test]
        public void AScrollbarFollowsAndSteersTheView()
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 100f, 400f, new Vector2(0.5f, 0.5f), out content);
            Scrollbar bar = NewScrollbar("Bar", scroll.transform, 20f);
            scroll.verticalScrollbar = bar;
            LayoutFixtures.Settle();
            AreClose(0.25f, bar.knobSize, 1e-6f, "100 of 400 in view");
            AreClose(0.5f, bar.amount, 1e-6f, "centred");
            bar.amount = 1f;
            AreClose(1f, scroll.VerticalScrollFraction, 1e-5f, "the view follows the bar");
            AreClose(-150f, content.anchoredPosition.y, 1e-3f, "top edges together");
            scroll.verticalScrollbar = null;
            bar.amount = 0f;
            AreClose(1f, scroll.VerticalScrollFraction, 1e-5f, "a bar let go of steers nothing");
            Assert.LogIsEmpty();
        }

        // The bar's value is a clamped copy of the view's position: handing it over while the
        // content is stretched past its edge must not snap the content back.
        [Test]
        public void AStretchedContentIsNotSnappedBackByItsScrollbar()
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 100f, 400f, new Vector2(0.5f, 0.5f), out content);
            Scrollbar bar = NewScrollbar("Bar", scroll.transform, 20f);
            scroll.verticalScrollbar = bar;
            LayoutFixtures.Settle();
            scroll.VerticalScrollFraction = 0.9f;
            Engine.StepFrames(1);
            // 30 units to the top edge, then 100 past it: 100 x (1 - 1 / 1.55) = 35.484 past.
            Drag(scroll, Screen(scroll, 0f, 0f), Screen(scroll, 0f, -130f), PointerButton.Left);
            float stretched = content.anchoredPosition.y;
            AreClose(-150f - 35.4839f, stretched, 1e-3f, "stretched");
            Engine.StepFrames(1);
            Assert.AreEqual(stretched, content.anchoredPosition.y, "still stretched while dragging");
            AreClose(1f, bar.amount, 1e-6f, "the bar at its end");
        }

        // With visibility 2 the viewport grows into the bar's room when the bar hides, and
        // leaves it (with the spacing) when the bar is needed; a bar that is not a child of the
        // scroll view leaves the viewport alone and only hides, as with visibility 1.
        [TestCase(true, 50f, 0f, false)]
        [TestCase(true, 300f, -25f, true)]
        [TestCase(false, 50f, -20f, false)]
        [TestCase(false, 300f, -20f, true)]
        public void AnExpandingViewportNeedsItsBarBeside(bool barIsChild, float contentHeight, float viewportWidthDelta, bool barShown)
        {
            RectTransform canvas = LayoutFixtures.Overlay();
            RectTransform root = LayoutFixtures.Rect("Scroll", canvas);
            root.anchorMin = root.anchorMax = new Vector2(0.5f, 0.5f);
            root.sizeDelta = new Vector2(100f, 100f);
            RectTransform viewport = LayoutFixtures.Rect("Viewport", root);
            viewport.anchorMin = Vector2.zero;
            viewport.anchorMax = Vector2.one;
            viewport.pivot = new Vector2(0f, 1f);
            viewport.sizeDelta = new Vector2(-20f, 0f);
            RectTransform content = LayoutFixtures.Rect("Content", viewport);
            content.anchorMin = content.anchorMax = new Vector2(0f, 1f);
            content.pivot = new Vector2(0f, 1f);
            content.sizeDelta = new Vector2(50f, contentHeight);
            Scrollbar bar = NewScrollbar("Bar", barIsChild ? (Transform)root : canvas, 20f);
            var scroll = root.gameObject.AddComponent<ScrollRect>();
            scroll.content = content;
            scroll.horizontal = false;
            scroll.viewport = viewport;
            scroll.verticalScrollbar = bar;
            scroll.verticalScrollbarSpacing = 5f;
            scroll.verticalScrollbarVisibility = ScrollRect.ScrollbarVisibility.AutoHideAndExpandViewport;
            LayoutFixtures.Settle();
            Engine.StepFrames(1);
            Assert.AreEqual(viewportWidthDelta, viewport.sizeDelta.x, "viewport width less the scroll view's");
            Assert.AreEqual(barShown, bar.gameObject.activeSelf);
            Assert.LogIsEmpty();
        }

        // Values with no meaning are refused with an error; what was there is kept.
        [TestCase("HorizontalScrollFraction", float.NaN)]
        [TestCase("Velocity", float.PositiveInfinity)]
        [TestCase("decelerationRate", -0.5f)]
        [TestCase("elasticity", float.NaN)]
        [TestCase("scrollSensitivity", float.NegativeInfinity)]
        public void HostileValuesAreRefused(string setting, float value)
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 200f, 200f, new Vector2(0.5f, 0.5f), out content);
            Vector2 position = content.anchoredPosition;
            if (setting == "HorizontalScrollFraction")
                scroll.HorizontalScrollFraction = value;
            else if (setting == "Velocity")
                scroll.Velocity = new Vector2(value, 0f);
            else if (setting == "decelerationRate")
                scroll.decelerationRate = value;
            else if (setting == "elasticity")
                scroll.elasticity = value;
            else
                scroll.scrollSensitivity = value;
            string why = setting == "decelerationRate" ? "must not be negative" : "must be a number";
            Assert.LogContains(scroll + ": " + setting + " " + why + "; the value is kept.");
            Assert.AreEqual(0.135f, scroll.decelerationRate);
            Assert.AreEqual(0.1f, scroll.elasticity);
            Assert.AreEqual(1f, scroll.scrollSensitivity);
            Assert.AreEqual(Vector2.zero, scroll.Velocity);
            Assert.AreEqual(position, content.anchoredPosition);
        }

        // A view without content is not live: input, frames and positions do nothing.
        [Test]
        public void WithoutContentNothingHappens()
        {
            RectTransform content;
            ScrollRect scroll = View(100f, 100f, 200f, 200f, new Vector2(0.5f, 0.5f), out content);
            scroll.content = null;
            Assert.IsFalse(scroll.IsLive());
            Drag(scroll, Screen(scroll, 0f, 0f), Screen(scroll, 50f, 0f), PointerButton.Left);
            scroll.OnScrollWheel(new PointerEventArgs(null) {scrollAmount = new Vector2(0f, 10f)});
            scroll.ScrollFraction = new Vector2(1f, 1f);
            Engine.StepFrames(2);
            Assert.AreEqual(Vector2.zero, content.anchoredPosition);
            Object.DestroyImmediate(scroll.gameObject);
            Assert.LogIsEmpty();
        }
    }
}
