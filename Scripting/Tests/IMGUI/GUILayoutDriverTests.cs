using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The layout driver under real OnGUI passes: records made in the Layout event, placed at its
    // end and read back in the later events of the frame.
    public class GUILayoutDriver : GUIControlFixture
    {
        static GUIStyle Fixed(float width, float height, int margin)
        {
            var style = new GUIStyle();
            style.fixedWidth = width;
            style.fixedHeight = height;
            style.stretchWidth = false;
            style.margin = new RectOffset(margin, margin, margin, margin);
            return style;
        }

        void LogRect(string tag, Rect rect)
        {
            seen.Add(tag + " " + Type() + " " + rect);
        }

        [Test]
        public void EveryOwnerGetsItsOwnRecordsOnItsFirstLayout()
        {
            int before = GUILayoutUtility.storedCacheCount;
            GUIStyle one = Fixed(30, 10, 0);
            Run(() => LogRect("a", GUILayoutUtility.GetRect(30, 10, one)));
            Run(() =>
            {
                GUILayoutUtility.GetRect(40, 20, one);
                LogRect("b", GUILayoutUtility.GetRect(40, 20, one));
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(before + 2, GUILayoutUtility.storedCacheCount);
            // The repaint runs the behaviours in the reverse order; each reads its own records.
            GuiHost.Repaint(0);
            Assert.AreEqual(before + 2, GUILayoutUtility.storedCacheCount, "the same owners again");
            Assert.AreEqual(new[]
            {
                "a Layout (x:0.00, y:0.00, width:1.00, height:1.00)", "b Layout (x:0.00, y:0.00, width:1.00, height:1.00)",
                "b Repaint (x:0.00, y:20.00, width:40.00, height:20.00)", "a Repaint (x:0.00, y:0.00, width:30.00, height:10.00)",
            }, seen.GetRange(0, 4).ToArray());
        }

        [Test]
        public void LayoutGivesThePlaceholderAndLaterEventsThePlacedRectsInCallOrder()
        {
            GUIStyle style = Fixed(50, 20, 4);
            Run(() =>
            {
                LogRect("1", GUILayoutUtility.GetRect(50, 20, style));
                GUILayout.BeginHorizontal();
                LogRect("2", GUILayoutUtility.GetRect(50, 20, style));
                GUILayout.Space(10);
                LogRect("3", GUILayoutUtility.GetRect(50, 20, style, GUILayout.Width(30)));
                GUILayout.EndHorizontal();
            });
            Send(MouseDown, 300, 300);
            string dummy = "(x:0.00, y:0.00, width:1.00, height:1.00)";
            Assert.AreEqual(new[]
            {
                "1 Layout " + dummy, "2 Layout " + dummy, "3 Layout " + dummy,
                // Margins of 4 between the rows and between the row's controls, not at the top level's
                // edges (no group outside takes them off); the space takes no margin.
                "1 MouseDown (x:0.00, y:0.00, width:50.00, height:20.00)", "2 MouseDown (x:0.00, y:24.00, width:50.00, height:20.00)",
                "3 MouseDown (x:64.00, y:24.00, width:30.00, height:20.00)",
            }, seen.ToArray());
        }

        [Test]
        public void ALabelWithAMaximumWidthWrapsAndGrowsInHeight()
        {
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            // Glyphs 10 wide, lines 20 apart.
            skin.font = TextObjects.NewFont(false, 20, "Cells");
            GUIStyle wrapping = new GUIStyle();
            wrapping.wordWrap = true;
            Run(() =>
            {
                GUI.skin = skin;
                LogRect("wrapped", GUILayoutUtility.GetRect(new GUIContent("aaaa bbbb cccc"), wrapping, GUILayout.MaxWidth(100)));
                LogRect("one line", GUILayoutUtility.GetRect(new GUIContent("aaaa bbbb cccc"), GUIStyle.none));
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[]
            {
                // "aaaa bbbb" is 90 wide: two lines in 100.
                "wrapped Repaint (x:0.00, y:0.00, width:100.00, height:40.00)", "one line Repaint (x:0.00, y:40.00, width:140.00, height:20.00)",
            }, seen.GetRange(2, 2).ToArray());
            Object.DestroyImmediate(skin);
        }

        [Test]
        public void ATopLevelWiderThanTheScreenIsPlacedAtTheScreensWidth()
        {
            GUIStyle wide = Fixed(0, 10, 0);
            Rect top = new Rect();
            float screen = 0;
            Run(() =>
            {
                GUILayoutUtility.GetRect(100000, 10, wide);
                if (Event.current.type == EventType.Repaint)
                {
                    top = GUILayoutUtility.current.receivingGroup.rect;
                    screen = Screen.width / GUIUtility.pixelsPerPoint;
                }
            });
            GuiHost.Repaint(0);
            Assert.IsTrue(screen > 0 && screen < 100000, "a real screen: " + screen);
            Assert.AreEqual(screen, top.width);
        }

        [Test]
        public void OneCloseTooManyLeavesAFreshEmptyTopLevelAndTheNextLogsOneError()
        {
            GUILayoutGroup original = null, after = null;
            Run(() =>
            {
                if (Event.current.type != EventType.Layout)
                    return;
                original = GUILayoutUtility.current.receivingGroup;
                GUILayoutUtility.CloseLayoutGroup();
                after = GUILayoutUtility.current.receivingGroup;
                Log.Drain();
                GUILayoutUtility.CloseLayoutGroup();
                seen.Add(Log.Drain().Length.ToString());
                GUILayout.EndArea();
                seen.Add(Log.Drain().Length.ToString());
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"1", "1"}, seen.ToArray(), "an unbalanced area end is reported the same way");
            Assert.IsTrue(original != null && after != null && original != after);
            Assert.AreEqual(0, after.entries.Count);
        }

        [Test]
        public void AskingForMoreRecordsThanTheLayoutMadeRaisesNamingCursorCountAndEvent()
        {
            GUIStyle style = Fixed(10, 10, 0);
            Run(() =>
            {
                GUILayoutUtility.GetRect(10, 10, style);
                if (Event.current.type != EventType.Repaint)
                    return;
                try
                {
                    GUILayoutUtility.GetRect(10, 10, style);
                }
                catch (ArgumentException e)
                {
                    seen.Add(e.Message);
                }
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[]
            {
                "Layout record 1 was asked for in a group of 1 records during a Repaint event: the GUI calls differ from those of the Layout event."
            }, seen.ToArray());
        }

        [Test]
        public void AGroupWhereTheLayoutMadeAControlRaisesTheMismatch()
        {
            GUIStyle style = Fixed(10, 10, 0);
            Run(() =>
            {
                if (Event.current.type == EventType.Layout)
                {
                    GUILayoutUtility.GetRect(10, 10, style);
                    return;
                }
                try
                {
                    GUILayout.BeginVertical();
                }
                catch (ArgumentException e)
                {
                    seen.Add(e.Message);
                }
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(1, seen.Count);
            Assert.IsTrue(seen[0].EndsWith("Event type: Repaint"), seen[0]);
            Assert.Throws<ArgumentException>(() => GUILayoutUtility.CreateGroupOfType(typeof(GUILayoutEntry)));
        }

        [Test]
        public void AWindowsGroupTakesTheWindowListsRectClampedToItsRange()
        {
            Assert.AreEqual(new Rect(0, 0, 0, 0), GUILayoutUtility.Internal_GetWindowRect(12345), "no such window");
            GUILayoutUtility.Internal_MoveWindow(12345, new Rect(1, 2, 3, 4));
            Assert.AreEqual(new Rect(0, 0, 0, 0), GUILayoutUtility.Internal_GetWindowRect(12345));

            var window = new GUILayoutGroup();
            window.isWindow = true;
            window.windowId = 12345;
            window.Add(new GUILayoutEntry(30, 30, 10, 10, Fixed(30, 10, 0)));
            GUILayoutUtility.LayoutOneGroup(window);
            Assert.AreEqual(new Rect(0, 0, 30, 10), window.rect, "a zero rect clamped up to the contents");
        }

        [Test]
        public void AnAreaLaysOutFromItsCornerAndClipsItsContents()
        {
            GUIStyle style = Fixed(40, 10, 2);
            int clipsBefore = 0, clipsInside = 0, clipsAfter = 0;
            Run(() =>
            {
                clipsBefore = GuiHost.ClipCount();
                GUILayout.BeginArea(new Rect(100, 50, 200, 80));
                clipsInside = GuiHost.ClipCount();
                LogRect("in", GUILayoutUtility.GetRect(40, 10, style));
                LogRect("in", GUILayoutUtility.GetRect(40, 10, style));
                GUILayout.EndArea();
                clipsAfter = GuiHost.ClipCount();
                LogRect("out", GUILayoutUtility.GetRect(40, 10, style));
                if (Event.current.type == EventType.Repaint)
                    LogRect("area", GUILayoutUtility.current.floatingGroups.entries[0].rect);
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[]
            {
                "in Repaint (x:0.00, y:0.00, width:40.00, height:10.00)", "in Repaint (x:0.00, y:12.00, width:40.00, height:10.00)",
                "out Repaint (x:0.00, y:0.00, width:40.00, height:10.00)", "area Repaint (x:100.00, y:50.00, width:200.00, height:80.00)",
            }, seen.GetRange(3, 4).ToArray());
            Assert.AreEqual(clipsBefore + 1, clipsInside);
            Assert.AreEqual(clipsBefore, clipsAfter);
        }
    }
}
