using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Sliders and scroll bars driven by events through the real dispatch; the held controls'
    // repeats follow the engine's virtual clock, moved on by the test.
    public class GUISliders : GUIControlFixture
    {
        readonly GUIStyle m_Track = new GUIStyle();
        readonly GUIStyle m_Thumb = new GUIStyle();
        GUISkin m_Skin;

        public GUISliders()
        {
            GUI.scrollControlID = 0;
        }

        // A horizontal scroll bar in a skin of its own: a thumb 10 wide and buttons of the given
        // width.
        GUISkin ScrollbarSkin(float buttonWidth)
        {
            m_Skin = ScriptableObject.CreateInstance<GUISkin>();
            m_Skin.FindStyle("horizontalScrollbarThumb").fixedWidth = 10;
            m_Skin.FindStyle("horizontalScrollbarLeftButton").fixedWidth = buttonWidth;
            m_Skin.FindStyle("horizontalScrollbarRightButton").fixedWidth = buttonWidth;
            return m_Skin;
        }

        // A horizontal scroll bar of size 20 at (0, 0, width, 20) in the skin; m_BarValue holds
        // its latest answer.
        float m_BarValue;

        void RunScrollbar(GUISkin skin, float width, float start, float left, float right)
        {
            m_BarValue = start;
            Run(() =>
            {
                GUI.skin = skin;
                m_BarValue = GUI.HorizontalScrollbar(new Rect(0, 0, width, 20), m_BarValue, 20, left, right, skin.horizontalScrollbar);
            });
        }

        void Done()
        {
            if (m_Skin != null)
                Object.DestroyImmediate(m_Skin);
        }

        [Test]
        public void ARangeOfNoLengthIgnoresThePress()
        {
            float value = 5;
            Run(() =>
            {
                value = GUI.HorizontalSlider(new Rect(0, 0, 100, 20), value, 5, 5, m_Track, m_Thumb);
                if (Event.current.type != EventType.Layout && Event.current.type != EventType.Repaint)
                    seen.Add(Type());
            });
            Send(MouseDown, 50, 10);
            Assert.AreEqual(new[] {"MouseDown"}, seen.ToArray(), "not used");
            Assert.AreEqual(0, GUIUtility.hotControl);
            Assert.AreEqual(5f, value);
        }

        // A 6-wide thumb at 47 in a track of one pixel per value: its hit area is 44 to 56. A
        // press inside it grabs the thumb where it is; one outside jumps the thumb's centre to
        // the pointer. Either way a drag moves on by the pointer's distance, clamped to the range.
        [TestCase(45f, 47f, false, 55f, 57f)]
        [TestCase(55.5f, 47f, false, 65.5f, 57f)]
        [TestCase(43f, 40f, true, 53f, 50f)]
        [TestCase(45f, 47f, false, 200f, 94f)]
        [TestCase(45f, 47f, false, -200f, 0f)]
        public void ANarrowThumbCatchesPressesInItsTwelvePointHitArea(float pressX, float afterPress, bool changedByPress, float dragX, float afterDrag)
        {
            m_Thumb.fixedWidth = 6;
            float value = 47;
            bool changed = false;
            Run(() =>
            {
                value = GUI.HorizontalSlider(new Rect(0, 0, 100, 20), value, 0, 94, m_Track, m_Thumb);
                if (Event.current.type == EventType.Used)
                    changed = GUI.changed;
            });
            Send(MouseDown, pressX, 10);
            Assert.AreEqual(afterPress, value, "after the press");
            Assert.AreEqual(changedByPress, changed);
            Assert.IsTrue(GUIUtility.hotControl != 0);
            Send(MouseDrag, dragX, 10);
            Assert.AreEqual(afterDrag, value, "after the drag");
            Send(MouseUp, dragX, 10);
            Assert.AreEqual(0, GUIUtility.hotControl);
        }

        // From 10 down to 0 over 100 pixels (a thumb 6 wide): the left end is 10, the right end 0.
        [TestCase(3f, 10f)]
        [TestCase(103f, 0f)]
        [TestCase(28f, 7.5f)]
        public void AReversedRangeMapsTheLeftEndToItsStart(float pressX, float expected)
        {
            m_Thumb.fixedWidth = 6;
            float value = 5;
            Run(() => value = GUI.HorizontalSlider(new Rect(0, 0, 106, 20), value, 10, 0, m_Track, m_Thumb));
            Send(MouseDown, pressX, 10);
            Assert.AreEqual(expected, value);
            Send(MouseUp, pressX, 10);
        }

        // A scroll bar of size 20 over 0 to 100, one pixel per value (a track of 110 with a
        // thumb 10 wide), no buttons: held at 100 on the track it pages by 18 at once, after
        // 250 ms and then every 30 ms, in repaints only, until the thumb reaches the pointer.
        [Test]
        public void HoldingTheTrackPagesAtOnceAfter250MsThenEvery30Ms()
        {
            RunScrollbar(ScrollbarSkin(0), 110, 0, 0, 100);
            Send(MouseDown, 100, 10);
            seen.Add(m_BarValue.ToString());
            foreach (double ms in new double[] {0, 249, 1, 29, 1, 0, 30, 30})
            {
                GuiHost.AdvanceClock(ms);
                GuiHost.Repaint(0);
                seen.Add(m_BarValue.ToString());
            }
            Assert.AreEqual(new[] {"18", "18", "18", "36", "36", "54", "54", "72", "72"}, seen.ToArray());
            Assert.AreEqual(0, GUIUtility.hotControl, "the thumb under the pointer ends the paging");
            Done();
        }

        [Test]
        public void PagingStopsWhileThePointerIsOnTheOtherSideOfTheThumb()
        {
            RunScrollbar(ScrollbarSkin(0), 110, 40, 0, 100);
            Send(MouseDown, 100, 10);
            Assert.AreEqual(58f, m_BarValue);
            // The thumb now covers 58 to 88; the pointer moves left of it.
            Send(MouseDrag, 20, 10);
            GuiHost.AdvanceClock(300);
            GuiHost.Repaint(0);
            Assert.AreEqual(58f, m_BarValue, "the other side does not page");
            Send(MouseDrag, 105, 10);
            GuiHost.Repaint(0);
            Assert.AreEqual(76f, m_BarValue, "back on the paged side");
            Send(MouseUp, 105, 10);
            Assert.AreEqual(0, GUIUtility.hotControl);
            Done();
        }

        // Buttons 10 wide at both ends of a 120-wide bar over left to right with size 20: the right
        // button steps by 10 toward right, the left one back, clamped to the range less the size.
        [TestCase(0f, 100f, 115f, 40f, new[] {"50", "50", "60", "70"})]
        [TestCase(0f, 100f, 115f, 75f, new[] {"80", "80", "80", "80"})]
        [TestCase(0f, 100f, 5f, 40f, new[] {"30", "30", "20", "10"})]
        [TestCase(100f, 0f, 115f, 50f, new[] {"40", "40", "30", "20"})]
        [TestCase(100f, 0f, 115f, 5f, new[] {"0", "0", "0", "0"})]
        [TestCase(100f, 0f, 5f, 75f, new[] {"80", "80", "80", "80"})]
        public void AHeldStepButtonStepsAtOnceAfter250MsThenEvery30Ms(float left, float right, float pressX, float start, string[] expected)
        {
            RunScrollbar(ScrollbarSkin(10), 120, start, left, right);
            Send(MouseDown, pressX, 10);
            Assert.AreEqual(start, m_BarValue, "the press itself does not step");
            foreach (double ms in new double[] {0, 249, 1, 30})
            {
                GuiHost.AdvanceClock(ms);
                GuiHost.Repaint(0);
                seen.Add(m_BarValue.ToString());
            }
            Assert.AreEqual(expected, seen.ToArray());
            Send(MouseUp, pressX, 10);
            Assert.AreEqual(0, GUI.scrollControlID, "the release ends the repeat");
            Done();
        }

        [Test]
        public void AVerticalScrollbarFindsItsButtonsAndThumbByTheStylesName()
        {
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            m_Skin = skin;
            skin.FindStyle("verticalScrollbarThumb").fixedHeight = 10;
            skin.FindStyle("verticalScrollbarUpButton").fixedHeight = 10;
            skin.FindStyle("verticalScrollbarDownButton").fixedHeight = 10;
            float value = 40;
            Run(() =>
            {
                GUI.skin = skin;
                value = GUI.VerticalScrollbar(new Rect(0, 0, 20, 120), value, 20, 0, 100, skin.verticalScrollbar);
            });
            Send(MouseDown, 10, 115);
            GuiHost.Repaint(0);
            Assert.AreEqual(50f, value, "the down button");
            Send(MouseUp, 10, 115);
            // The track is 10 to 110: a press at 108 below the thumb (50 to 80) pages by 18.
            Send(MouseDown, 10, 108);
            Assert.AreEqual(68f, value);
            Send(MouseUp, 10, 108);
            Assert.LogIsEmpty();
            Done();
        }

        [Test]
        public void AMissingThumbStyleIsTheErrorStyleWithAWarning()
        {
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            m_Skin = skin;
            var style = new GUIStyle();
            style.name = "plain";
            float value = 0;
            Log.Drain();
            Run(() =>
            {
                GUI.skin = skin;
                value = GUI.HorizontalScrollbar(new Rect(0, 0, 110, 20), value, 20, 0, 100, style);
            });
            GuiHost.Repaint(0);
            Assert.LogContains("Unable to find style 'plainthumb' in skin '' Repaint");
            Done();
        }

        // Laid out in an area 210 wide: the slider takes the sample text's line (20 high in glyphs
        // 10 wide, lines 20 apart), stretched to the area's width; with a thumb 10 wide that is
        // one pixel per value over 0 to 200, and a press at 105 centres the thumb there: 100.
        [Test]
        public void ALaidOutSliderStretchesAcrossItsGroupAndFollowsThePress()
        {
            m_Skin = ScriptableObject.CreateInstance<GUISkin>();
            m_Skin.font = TextObjects.NewFont(false, 20, "Cells");
            m_Skin.horizontalSlider.stretchWidth = true;
            m_Skin.horizontalSliderThumb.fixedWidth = 10;
            float value = 0;
            Rect placed = new Rect();
            Run(() =>
            {
                GUI.skin = m_Skin;
                GUILayout.BeginArea(new Rect(30, 40, 210, 100));
                value = GUILayout.HorizontalSlider(value, 0, 200);
                if (Event.current.type == EventType.Repaint)
                    placed = GUILayoutUtility.current.receivingGroup.entries[0].rect;
                GUILayout.EndArea();
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new Rect(0, 0, 210, 20), placed);
            Send(MouseDown, 30 + 105, 50);
            Assert.AreEqual(100f, value);
            Send(MouseDrag, 30 + 125, 50);
            Assert.AreEqual(120f, value);
            Send(MouseUp, 30 + 125, 50);
            Done();
        }

        // Nothing is drawn or handled for a non-finite number: the value comes back with an error.
        [TestCase(float.NaN, 0f, 10f)]
        [TestCase(5f, float.NegativeInfinity, 10f)]
        [TestCase(5f, 0f, float.PositiveInfinity)]
        public void NonFiniteNumbersAreRefusedWithAnError(float start, float left, float right)
        {
            float value = start;
            Run(() => value = GUI.HorizontalSlider(new Rect(0, 0, 100, 20), value, left, right, m_Track, m_Thumb));
            Log.Drain();
            Send(MouseDown, 50, 10);
            Assert.AreEqual(start, value);
            Assert.AreEqual(0, GUIUtility.hotControl);
            Assert.LogContains("A GUI slider needs finite numbers; it was given the value " + start + ", the size 0 and the range " + left + " to "
                + right + ".");
        }
    }
}
