using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Scroll views at fixed rectangles and laid out, in a skin whose bars are 15 wide with a
    // margin of 1 towards the content.
    public class GUIScrollViews : GUIControlFixture
    {
        const float kBar = 15, kBarMargin = 1;
        readonly GUISkin m_Skin;

        public GUIScrollViews()
        {
            m_Skin = ScriptableObject.CreateInstance<GUISkin>();
            m_Skin.horizontalScrollbar.fixedHeight = kBar;
            m_Skin.horizontalScrollbar.margin = new RectOffset(0, 0, (int)kBarMargin, 0);
            m_Skin.verticalScrollbar.fixedWidth = kBar;
            m_Skin.verticalScrollbar.margin = new RectOffset((int)kBarMargin, 0, 0, 0);
        }

        Vector2 FixedView(Rect position, Vector2 scroll, Rect view)
        {
            return GUI.BeginScrollView(position, scroll, view, false, false, m_Skin.horizontalScrollbar, m_Skin.verticalScrollbar, GUIStyle.none);
        }

        [Test]
        public void TheBarsShowWhereTheContentDoesNotFitAndTakeTheirSpaceFromTheClip()
        {
            // (content width, content height) -> the clip the content sees.
            object[][] cases =
            {
                new object[] {300f, 100f, new Rect(0, 0, 300, 200)},
                new object[] {301f, 100f, new Rect(0, 0, 300, 200 - kBar - kBarMargin)},
                new object[] {280f, 201f, new Rect(0, 0, 300 - kBar - kBarMargin, 200)},
                // The vertical bar's width makes the horizontal one necessary.
                new object[] {290f, 201f, new Rect(0, 0, 300 - kBar - kBarMargin, 200 - kBar - kBarMargin)},
            };
            foreach (object[] c in cases)
            {
                Rect visible = new Rect();
                ScriptedGUI gui = Run(() =>
                {
                    GUI.skin = m_Skin;
                    FixedView(new Rect(0, 0, 300, 200), Vector2.zero, new Rect(0, 0, (float)c[0], (float)c[1]));
                    if (Event.current.type == EventType.Repaint)
                        visible = GUIClip.visibleRect;
                    GUI.EndScrollView();
                });
                GuiHost.Repaint(0);
                Assert.AreEqual(c[2], visible, "content " + c[0] + " x " + c[1]);
                Object.DestroyImmediate(gui.gameObject);
            }
        }

        [Test]
        public void TheControlsAfterAScrollViewKeepTheirIDsWhicheverBarsShow()
        {
            foreach (float size in new[] {100f, 1000f})
            {
                int layoutID = 0, repaintID = -5;
                ScriptedGUI gui = Run(() =>
                {
                    GUI.skin = m_Skin;
                    FixedView(new Rect(0, 0, 300, 200), Vector2.zero, new Rect(0, 0, size, size));
                    GUI.EndScrollView();
                    int id = GUIUtility.GetControlID(77, FocusType.Passive);
                    if (Event.current.type == EventType.Layout)
                        layoutID = id;
                    else if (Event.current.type == EventType.Repaint)
                        repaintID = id;
                });
                GuiHost.Repaint(0);
                Assert.AreEqual(layoutID, repaintID, "content " + size);
                Object.DestroyImmediate(gui.gameObject);
            }
        }

        [Test]
        public void AWheelTurnOverTheViewScrollsTwentyPerUnitAndIsTakenAtTheNextBegin()
        {
            Vector2 scroll = Vector2.zero;
            Run(() =>
            {
                GUI.skin = m_Skin;
                scroll = FixedView(new Rect(10, 10, 300, 200), scroll, new Rect(0, 0, 500, 1000));
                GUI.EndScrollView();
            });
            GuiHost.Repaint(0);
            GuiHost.QueueScrollWheel(50, 50, 0, 1);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(0, GuiHost.QueuedEventCount(), "the view used the turn");
            Assert.AreEqual(Vector2.zero, scroll, "the turn is not returned by the begin it follows");
            GuiHost.Repaint(0);
            Assert.AreEqual(new Vector2(0, 20), scroll);

            // Beyond the end it stops at the content's height less the visible height (the
            // horizontal bar shows: 200 - 15 + 1).
            GuiHost.QueueScrollWheel(50, 50, -3, 100);
            GuiHost.SendQueuedEvents();
            GuiHost.Repaint(0);
            Assert.AreEqual(new Vector2(0, 1000 - 186), scroll);

            // A turn beside the view stays in the queue.
            GuiHost.QueueScrollWheel(400, 50, 0, 1);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(1, GuiHost.QueuedEventCount());
            GuiHost.ClearQueue();
        }

        // The view's group and the row it sits in, which reports what the view measured.
        GUIScrollGroup LaidOutView(float contentWidth, float contentHeight, out GUILayoutGroup row, params LayoutOption[] options)
        {
            GUIScrollGroup group = null;
            GUILayoutGroup parent = null;
            ScriptedGUI gui = Run(() =>
            {
                GUI.skin = m_Skin;
                GUILayout.BeginArea(new Rect(0, 0, 300, 200));
                GUILayout.BeginHorizontal();
                parent = GUILayoutUtility.current.receivingGroup;
                GUILayout.BeginScrollView(Vector2.zero, options);
                group = (GUIScrollGroup)GUILayoutUtility.current.receivingGroup;
                GUILayoutUtility.GetRect(contentWidth, contentHeight, GUIStyle.none);
                GUILayout.EndScrollView();
                GUILayout.EndHorizontal();
                GUILayout.EndArea();
            });
            GuiHost.Repaint(0);
            Object.DestroyImmediate(gui.gameObject);
            row = parent;
            return group;
        }

        [Test]
        public void ALaidOutViewKeepsTheGrantedWidthAndScrollsWiderContent()
        {
            GUILayoutGroup row;
            GUIScrollGroup group = LaidOutView(500, 50, out row);
            Assert.IsTrue(group.showsHorizontalBar);
            Assert.AreEqual(500f, group.viewWidth);
            Assert.AreEqual(300f, group.rect.width, "the view keeps the width its parent grants");
            Assert.AreEqual(50f + kBar + kBarMargin, row.maxHeight, "the bar's height is added to the content's");
            Assert.AreEqual(32f, row.minWidth, "the reported minimum is capped");

            // Exactly as wide needs no bar; the view is then the granted width.
            group = LaidOutView(300, 50, out row);
            Assert.IsFalse(group.showsHorizontalBar);
            Assert.AreEqual(300f, group.viewWidth);
            Assert.AreEqual(50f, row.maxHeight);
            group = LaidOutView(301, 50, out row);
            Assert.IsTrue(group.showsHorizontalBar);
            Assert.AreEqual(301f, group.viewWidth);
        }

        [Test]
        public void TheReportedMinimumIsTheContentsUpToTheCapOrTheGivenMinimum()
        {
            // (content width, options) -> reported minimum width.
            object[][] cases =
            {
                new object[] {20f, new LayoutOption[0], 20f},
                new object[] {500f, new LayoutOption[0], 32f},
                new object[] {50f, new[] {GUILayout.MinWidth(200)}, 200f},
                new object[] {500f, new[] {GUILayout.MinWidth(200)}, 200f},
            };
            GUILayoutGroup row;
            foreach (object[] c in cases)
            {
                LaidOutView((float)c[0], 10, out row, (LayoutOption[])c[1]);
                Assert.AreEqual(c[2], row.minWidth, "content " + c[0]);
            }

            GUIScrollGroup capped = LaidOutView(100, 10, out row, GUILayout.MaxWidth(150));
            Assert.AreEqual(150f, row.maxWidth);
            Assert.AreEqual(0, capped.stretchWidth, "a maximum makes the view stop stretching");
        }

        [Test]
        public void ContentTallerThanTheViewIsPlacedAgainBesideTheVerticalBar()
        {
            GUILayoutGroup row;
            GUIScrollGroup group = LaidOutView(100, 500, out row);
            Assert.IsFalse(group.showsHorizontalBar);
            Assert.AreEqual(300f - kBar - kBarMargin, group.viewWidth);
            Assert.AreEqual(500f, group.viewHeight);
            Assert.AreEqual(new Rect(0, 0, 300, 200), group.rect);
        }
    }
}
