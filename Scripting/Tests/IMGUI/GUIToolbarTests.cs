using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Toolbars and button grids, at fixed rectangles and laid out, in a skin whose font (glyphs
    // 10 wide, lines 20 apart) and offsets make every size computable by hand.
    public class GUIToolbar : GUIControlFixture
    {
        readonly GUISkin m_Skin;
        readonly GUIStyle m_Plain = new GUIStyle();

        static GUIStyle Segment(string name, int paddingX, int marginLeft, int marginRight)
        {
            var style = new GUIStyle();
            style.name = name;
            style.padding.left = style.padding.right = paddingX;
            style.margin = new RectOffset(marginLeft, marginRight, 0, 0);
            return style;
        }

        public GUIToolbar()
        {
            m_Skin = ScriptableObject.CreateInstance<GUISkin>();
            m_Skin.font = TextObjects.NewFont(false, 20, "Cells");
            m_Skin.button.stretchWidth = false;
            m_Skin.customStyles = new[]
            {
                Segment("buttonleft", 5, 0, 4), Segment("buttonmid", 0, 2, 6), Segment("buttonright", 10, 1, 3),
            };
        }

        GUIContent[] Contents(int count)
        {
            var contents = new GUIContent[count];
            for (int i = 0; i < count; ++i)
                contents[i] = new GUIContent("a");
            return contents;
        }

        [Test]
        public void APressedButtonIsSelectedByTheReleaseWhereverItHappens()
        {
            int selected = 0;
            bool changed = false;
            Run(() =>
            {
                GUI.skin = m_Skin;
                selected = GUI.Toolbar(new Rect(0, 0, 300, 20), selected, Contents(3), m_Plain, GUI.ToolbarButtonSize.Fixed);
                if (Event.current.type == EventType.Used)
                    changed = GUI.changed;
            });
            Send(MouseDown, 150, 10);
            Assert.AreEqual(0, selected, "the press alone selects nothing");
            Assert.IsTrue(GUIUtility.hotControl != 0);
            Send(MouseUp, 700, 300);
            Assert.AreEqual(1, selected);
            Assert.IsTrue(changed);
            Assert.AreEqual(0, GUIUtility.hotControl);

            // A release without a press on the grid changes nothing.
            changed = false;
            Send(MouseUp, 250, 10);
            Assert.AreEqual(1, selected);
            Assert.IsFalse(changed);
            Object.DestroyImmediate(m_Skin);
        }

        // Each end style falls back to the middle one, the middle one to the style itself; a null
        // style is the skin's button.
        [TestCase("button", "buttonleft", "buttonmid", "buttonright")]
        [TestCase(null, "buttonleft", "buttonmid", "buttonright")]
        [TestCase("label", "label", "label", "label")]
        public void SegmentStylesAreFoundByTheStylesNameAndSuffixes(string styleName, string first, string middle, string last)
        {
            Run(() =>
            {
                GUI.skin = m_Skin;
                GUIStyle style = styleName != null ? m_Skin.GetStyle(styleName) : null;
                GUIStyle f, m, l;
                GUI.ResolveSegmentStyles(ref style, out f, out m, out l);
                seen.Add(f.name + " " + m.name + " " + l.name);
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(first + " " + middle + " " + last, seen[0]);
            Object.DestroyImmediate(m_Skin);
        }

        // Gaps of the touching pairs: first|middle max(4, 2), middle|middle max(2, 6),
        // middle|last max(6, 1).
        [TestCase(1, 0)]
        [TestCase(2, 4)]
        [TestCase(3, 10)]
        [TestCase(5, 22)]
        public void RowGapsTakeTheLargerMarginOfEachTouchingPair(int perRow, int expected)
        {
            Run(() =>
            {
                GUI.skin = m_Skin;
                GUIStyle style = m_Skin.button;
                GUIStyle f, m, l;
                GUI.ResolveSegmentStyles(ref style, out f, out m, out l);
                seen.Add(GUI.SumRowGaps(perRow, style, f, m, l).ToString());
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(expected.ToString(), seen[0]);
            Object.DestroyImmediate(m_Skin);
        }

        // Seven buttons of "a" three to a row, each as wide as its content: first 10 + 2 x 5,
        // middle 10, last 10 + 2 x 10. The second row ends in a middle button (only the first
        // row's and the whole grid's second-last buttons go before a last one); the seventh
        // starts the third row at the left edge in the first style.
        [Test]
        public void AGridOfSevenThreeToARowHasThreeRowsAndTheSeventhStartsTheThirdInTheFirstStyle()
        {
            Run(() =>
            {
                GUI.skin = m_Skin;
                GUIStyle style = m_Skin.button;
                GUIStyle f, m, l;
                GUI.ResolveSegmentStyles(ref style, out f, out m, out l);
                foreach (Rect cell in GUI.LayoutGridCells(new Rect(5, 7, 300, 90), Contents(7), 3, 0, 30, style, f, m, l, false,
                             GUI.ToolbarButtonSize.FitToContents))
                    seen.Add(cell.x + "," + cell.y + "," + cell.width);
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"5,7,20", "29,7,10", "45,7,30", "5,37,20", "29,37,10", "45,37,10", "5,67,20"},
                seen.GetRange(0, 7).ToArray());
            Object.DestroyImmediate(m_Skin);
        }

        [Test]
        public void AGridOfSevenInFixedCellsFillsTheRectRowByRow()
        {
            int selected = -1;
            Run(() => selected = GUI.SelectionGrid(new Rect(0, 0, 300, 90), selected, Contents(7), 3, m_Plain));
            Send(MouseDown, 50, 80);
            Send(MouseUp, 50, 80);
            Assert.AreEqual(6, selected, "the seventh cell is (0, 60, 100, 30)");
            Send(MouseDown, 250, 40);
            Send(MouseUp, 250, 40);
            Assert.AreEqual(5, selected);
            Object.DestroyImmediate(m_Skin);
        }

        [TestCase(0)]
        [TestCase(-3)]
        public void NoButtonsPerRowLogsAWarningAndKeepsTheSelection(int perRow)
        {
            int selected = 2;
            Log.Drain();
            Run(() => selected = GUI.SelectionGrid(new Rect(0, 0, 300, 90), selected, Contents(4), perRow, m_Plain));
            Send(MouseDown, 50, 10);
            Send(MouseUp, 50, 10);
            Assert.AreEqual(2, selected);
            Assert.LogContains("A button grid needs at least one button per row; it was given " + perRow + ".");
            Object.DestroyImmediate(m_Skin);
        }

        // Requested: the widest button three times (or each as its content) plus the gaps
        // max(4, 2) + max(6, 1) and the last button's right margin 3; the height of the tallest.
        // "One" in the first style is 30 + 10, "Two" in the middle one 30, "Three" in the last one
        // 50 + 20.
        [TestCase(GUI.ToolbarButtonSize.Fixed, 3 * 70 + 13)]
        [TestCase(GUI.ToolbarButtonSize.FitToContents, 40 + 30 + 70 + 13)]
        public void ALaidOutToolbarAsksForItsButtonsAndGaps(GUI.ToolbarButtonSize buttonSize, int width)
        {
            int selected = 0;
            Run(() =>
            {
                GUI.skin = m_Skin;
                GUIContent[] contents = {new GUIContent("One"), new GUIContent("Two"), new GUIContent("Three")};
                selected = GUILayout.Toolbar(selected, contents, m_Skin.button, buttonSize);
                if (Event.current.type == EventType.Repaint)
                {
                    GUILayoutEntry entry = GUILayoutUtility.current.receivingGroup.entries[0];
                    seen.Add(entry.minWidth + " " + entry.maxWidth + " " + entry.minHeight + " " + entry.rect);
                }
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(width + " " + width + " 20 (x:0.00, y:0.00, width:" + width + ".00, height:20.00)", seen[0]);
            Object.DestroyImmediate(m_Skin);
        }

        // The string form in the skin's button: a tap on the last third selects it.
        [Test]
        public void ALaidOutToolbarOfTextsSelectsThePressedButton()
        {
            int selected = 0;
            Run(() =>
            {
                GUI.skin = m_Skin;
                selected = GUILayout.Toolbar(selected, new[] {"a", "b", "c"});
            });
            // Widest 30 ("c" in the last style): 3 x 30 + 4 + 6 + 3 = 103; cells (103 - 10) / 3 = 31 wide.
            Send(MouseDown, 90, 10);
            Send(MouseUp, 90, 10);
            Assert.AreEqual(2, selected);
            Object.DestroyImmediate(m_Skin);
        }

        // One button takes the plain style: its own padding and right margin, no segment style.
        [Test]
        public void AToolbarOfOneButtonUsesThePlainStyle()
        {
            m_Skin.button.padding.left = 1;
            m_Skin.button.margin = new RectOffset(0, 7, 0, 0);
            Run(() =>
            {
                GUI.skin = m_Skin;
                GUILayout.Toolbar(0, new[] {"abc"});
                if (Event.current.type == EventType.Repaint)
                {
                    seen.Add(GUILayoutUtility.current.receivingGroup.entries[0].minWidth.ToString());
                    GUIStyle style = m_Skin.button;
                    GUIStyle f, m, l;
                    GUI.ResolveSegmentStyles(ref style, out f, out m, out l);
                    seen.Add(GUI.LayoutGridCells(new Rect(0, 0, 100, 20), new[] {new GUIContent("abc")}, 1, 0, 20, style, f, m, l, false,
                        GUI.ToolbarButtonSize.FitToContents)[0].width.ToString());
                }
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"38", "31"}, seen.ToArray());
            Object.DestroyImmediate(m_Skin);
        }
    }
}
