using KestuEngine;

namespace KestuTest
{
    // Layout records built directly, measured and placed without a GUI pass.
    public class GUILayoutMath
    {
        static GUIStyle Margins(int left, int right, int top, int bottom)
        {
            var style = new GUIStyle();
            style.margin = new RectOffset(left, right, top, bottom);
            style.stretchWidth = false;
            return style;
        }

        static GUILayoutEntry Leaf(float width, float height, GUIStyle style = null)
        {
            return new GUILayoutEntry(width, width, height, height, style ?? Margins(0, 0, 0, 0));
        }

        static GUILayoutEntry Leaf(float minWidth, float maxWidth, int stretch)
        {
            var leaf = new GUILayoutEntry(minWidth, maxWidth, 10, 10, Margins(0, 0, 0, 0));
            leaf.stretchWidth = stretch;
            return leaf;
        }

        static GUILayoutGroup Row(params GUILayoutEntry[] children)
        {
            var group = new GUILayoutGroup();
            group.isVertical = false;
            foreach (GUILayoutEntry child in children)
                group.Add(child);
            return group;
        }

        static GUILayoutGroup Column(params GUILayoutEntry[] children)
        {
            var group = Row(children);
            group.isVertical = true;
            return group;
        }

        [Test]
        public void AnEmptyGroupMeasuresAsItsStylesPadding()
        {
            var style = new GUIStyle();
            style.padding.left = 3;
            style.padding.right = 5;
            style.padding.top = 7;
            style.padding.bottom = 11;
            var group = new GUILayoutGroup();
            group.style = style;
            group.MeasureWidth();
            group.MeasureHeight();
            Assert.AreEqual(8f, group.minWidth);
            Assert.AreEqual(8f, group.maxWidth);
            Assert.AreEqual(18f, group.minHeight);
            Assert.AreEqual(18f, group.maxHeight);
            group.PlaceHorizontally(1, 8);
            group.PlaceVertically(2, 18);
            Assert.AreEqual(new Rect(1, 2, 8, 18), group.rect);
        }

        [Test]
        public void TheLargerMarginBetweenSideBySideChildrenWinsAndSpacingCountsOnce()
        {
            GUILayoutGroup row = Row(Leaf(50, 10, Margins(0, 4, 0, 0)), Leaf(50, 10, Margins(6, 0, 0, 0)));
            row.spacing = 2;
            row.MeasureWidth();
            Assert.AreEqual(108f, row.minWidth);
            Assert.AreEqual(108f, row.maxWidth);
            row.PlaceHorizontally(0, 108);
            Assert.AreEqual(58f, row.entries[1].rect.x);
        }

        [Test]
        public void ASpaceAddsItsSizeWithoutSpacingWhilePlacementStillAdvancesBySpacing()
        {
            GUILayoutEntry space = Leaf(0, 10);
            space.takesPartInMargins = false;
            GUILayoutGroup column = Column(Leaf(30, 20), space, Leaf(30, 20));
            column.spacing = 5;
            column.MeasureWidth();
            column.MeasureHeight();
            Assert.AreEqual(55f, column.minHeight, "20 + 5 + 10 + 20");
            column.PlaceVertically(0, 55);
            Assert.AreEqual(25f, space.rect.y);
            Assert.AreEqual(40f, column.entries[2].rect.y, "25 + 10 + 5");
        }

        [TestCase("Width 50, MinWidth 80", 80f, 80f)]
        [TestCase("MinWidth 80, MaxWidth 30", 30f, 30f)]
        [TestCase("MaxWidth 30, MinWidth 80", 80f, 80f)]
        [TestCase("MinWidth 20", 20f, 20f)]
        [TestCase("MaxWidth 0", 0f, 0f)]
        public void OptionsApplyInOrder(string options, float minWidth, float maxWidth)
        {
            var list = new System.Collections.Generic.List<LayoutOption>();
            foreach (string option in options.Split(','))
            {
                string[] parts = option.Trim().Split(' ');
                float value = float.Parse(parts[1], System.Globalization.CultureInfo.InvariantCulture);
                list.Add(parts[0] == "Width" ? GUILayout.Width(value) : parts[0] == "MinWidth" ? GUILayout.MinWidth(value) : GUILayout.MaxWidth(value));
            }
            var entry = new GUILayoutEntry(10, 10, 0, 0, GUIStyle.none, list.ToArray());
            Assert.AreEqual(minWidth, entry.minWidth);
            Assert.AreEqual(maxWidth, entry.maxWidth);
        }

        [Test]
        public void WidthAndMaxWidthMakeARecordFixedAndExpandSetsItsWeight()
        {
            var style = new GUIStyle();
            Assert.AreEqual(1, new GUILayoutEntry(0, 0, 0, 0, style).stretchWidth, "the style stretches");
            Assert.AreEqual(0, new GUILayoutEntry(0, 0, 0, 0, style, new[] {GUILayout.Width(5)}).stretchWidth);
            Assert.AreEqual(0, new GUILayoutEntry(0, 0, 0, 0, style, new[] {GUILayout.MaxWidth(5)}).stretchWidth);
            Assert.AreEqual(0, new GUILayoutEntry(0, 0, 0, 0, style, new[] {GUILayout.ExpandWidth(false)}).stretchWidth);
            style.fixedWidth = 12;
            Assert.AreEqual(0, new GUILayoutEntry(0, 0, 0, 0, style).stretchWidth, "a fixed width never stretches");
            Assert.AreEqual(1, new GUILayoutEntry(0, 0, 0, 0, style, new[] {GUILayout.ExpandWidth(true)}).stretchWidth);
        }

        // Positions and sizes round half to even.
        [TestCase(10.5f, 100.5f, 10f, 100f)]
        [TestCase(-0.5f, 101.5f, 0f, 102f)]
        [TestCase(-1.5f, 2.5f, -2f, 2f)]
        [TestCase(0.25f, 3.75f, 0f, 4f)]
        public void PlacementRoundsHalfToEven(float x, float width, float placedX, float placedWidth)
        {
            GUILayoutGroup row = Row(Leaf(width, 10));
            row.MeasureWidth();
            row.PlaceHorizontally(x, width);
            Assert.AreEqual(placedX, row.entries[0].rect.x);
            Assert.AreEqual(placedWidth, row.entries[0].rect.width);
        }

        [Test]
        public void SurplusGoesToStretchableChildrenByWeight()
        {
            GUILayoutGroup row = Row(Leaf(10, 10, 1), Leaf(10, 10, 3), Leaf(10, 10, 0));
            row.MeasureWidth();
            row.PlaceHorizontally(0, 70);
            Assert.AreEqual(new Rect(0, 0, 20, 0), row.entries[0].rect);
            Assert.AreEqual(new Rect(20, 0, 40, 0), row.entries[1].rect);
            Assert.AreEqual(new Rect(60, 0, 10, 0), row.entries[2].rect);

            GUILayoutGroup fixedRow = Row(Leaf(10, 10, 0), Leaf(10, 10, 0));
            fixedRow.MeasureWidth();
            fixedRow.PlaceHorizontally(0, 70);
            Assert.AreEqual(new Rect(10, 0, 10, 0), fixedRow.entries[1].rect, "the surplus stays empty");
        }

        [Test]
        public void BetweenTheChildrensMinimumAndMaximumEachGetsTheSameFractionOfItsRange()
        {
            GUILayoutGroup row = Row(Leaf(10, 30, 0), Leaf(20, 60, 0));
            row.MeasureWidth();
            row.PlaceHorizontally(0, 50);
            // (50 - 30) / (90 - 30) = 1/3 of each range: 16.67 and 33.33.
            Assert.AreEqual(new Rect(0, 0, 17, 0), row.entries[0].rect);
            Assert.AreEqual(new Rect(17, 0, 33, 0), row.entries[1].rect);
        }

        [Test]
        public void AnExplicitMaximumNeverStretchesAndEveryMeasureAddsTheStretchAgain()
        {
            GUILayoutGroup open = Row(Leaf(10, 10, 1));
            Assert.AreEqual(1, open.stretchWidth, "the none style stretches");
            open.MeasureWidth();
            Assert.AreEqual(3, open.stretchWidth, "own 1 + the child's 1 + the style's 1");
            open.maxWidth = 0;
            open.MeasureWidth();
            Assert.AreEqual(5, open.stretchWidth, "a second measure in one pass adds again");

            GUILayoutGroup capped = Row(Leaf(10, 10, 1));
            capped.ApplyLayoutOptions(new[] {GUILayout.MaxWidth(40)});
            capped.MeasureWidth();
            Assert.AreEqual(0, capped.stretchWidth);
            Assert.AreEqual(40f, capped.maxWidth);
        }

        [Test]
        public void AStyleWithAFixedWidthPinsTheGroup()
        {
            var style = new GUIStyle();
            style.fixedWidth = 77;
            GUILayoutGroup row = Row(Leaf(200, 10), Leaf(300, 10));
            row.style = style;
            row.MeasureWidth();
            Assert.AreEqual(77f, row.minWidth);
            Assert.AreEqual(77f, row.maxWidth);
            Assert.AreEqual(0, row.stretchWidth);
        }

        [Test]
        public void ANoneStyleGroupWithAWidthOptionTakesItsChildrensMarginsAsPaddingInTheHeightPass()
        {
            GUILayoutGroup plain = Column(Leaf(30, 20, Margins(0, 0, 3, 4)));
            plain.MeasureWidth();
            plain.MeasureHeight();
            Assert.AreEqual(20f, plain.minHeight);
            Assert.AreEqual(3, plain.MarginTop, "passed up as the group's own margins");
            Assert.AreEqual(4, plain.MarginBottom);

            GUILayoutGroup sized = Column(Leaf(30, 20, Margins(0, 0, 3, 4)));
            sized.ApplyLayoutOptions(new[] {GUILayout.Width(100)});
            sized.MeasureWidth();
            sized.MeasureHeight();
            Assert.AreEqual(27f, sized.minHeight);
            Assert.AreEqual(0, sized.MarginTop);
        }

        [Test]
        public void AColumnGivesEachChildTheFullWidthInsideItsMargins()
        {
            var style = new GUIStyle();
            style.padding.left = 5;
            style.padding.right = 5;
            GUILayoutGroup column = Column(Leaf(10, 30, 1), Leaf(10, 30, 0), Leaf(10, 10, Margins(8, 2, 0, 0)));
            column.style = style;
            column.MeasureWidth();
            column.PlaceHorizontally(100, 60);
            Assert.AreEqual(new Rect(105, 0, 50, 0), column.entries[0].rect, "a stretching child is not clamped");
            Assert.AreEqual(new Rect(105, 0, 30, 0), column.entries[1].rect, "clamped to its maximum");
            Assert.AreEqual(new Rect(108, 0, 10, 0), column.entries[2].rect, "the larger of margin and padding");
        }
    }
}
