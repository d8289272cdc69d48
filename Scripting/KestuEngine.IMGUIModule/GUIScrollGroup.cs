namespace KestuEngine
{
    // The layout group of a laid-out scroll view: it reports a small minimum to its parent,
    // measures what its children really need, decides while placing whether the bars take space,
    // and records the size of the scrolled content (the view) that the scroll view then uses.
    // Its own rect keeps the size the parent granted; the children are placed from (0, 0) in the
    // larger content area.
    internal sealed class GUIScrollGroup : GUILayoutGroup
    {
        // The reported minimum of a scrolling axis without a size option.
        const float kMinimumCap = 32;

        public float measuredMinWidth;
        public float measuredMaxWidth;
        public float measuredMinHeight;
        public float measuredMaxHeight;
        public float viewWidth;
        public float viewHeight;
        public bool scrollsHorizontally = true;
        public bool scrollsVertically = true;
        public bool showsHorizontalBar;
        public bool showsVerticalBar;
        public GUIStyle horizontalBarStyle;
        public GUIStyle verticalBarStyle;

        float BarHeight
        {
            get { return horizontalBarStyle == null ? 0 : horizontalBarStyle.fixedHeight + horizontalBarStyle.margin.top; }
        }

        float BarWidth
        {
            get { return verticalBarStyle == null ? 0 : verticalBarStyle.fixedWidth + verticalBarStyle.margin.left; }
        }

        public override void MeasureWidth()
        {
            float keptMin = minWidth, keptMax = maxWidth;
            if (scrollsHorizontally)
                minWidth = maxWidth = 0;
            base.MeasureWidth();
            measuredMinWidth = minWidth;
            measuredMaxWidth = maxWidth;
            if (scrollsHorizontally)
                ReportScrollingRange(ref minWidth, ref maxWidth, ref stretchWidth, keptMin, keptMax);
        }

        public override void MeasureHeight()
        {
            float keptMin = minHeight, keptMax = maxHeight;
            if (scrollsVertically)
                minHeight = maxHeight = 0;
            base.MeasureHeight();
            measuredMinHeight = minHeight;
            measuredMaxHeight = maxHeight;
            if (showsHorizontalBar)
            {
                minHeight += BarHeight;
                maxHeight += BarHeight;
            }
            if (scrollsVertically)
                ReportScrollingRange(ref minHeight, ref maxHeight, ref stretchHeight, keptMin, keptMax);
        }

        // What a scrolling axis tells its parent: the given minimum, else at most the cap; a given
        // maximum, which also stops the stretching.
        static void ReportScrollingRange(ref float min, ref float max, ref int stretch, float keptMin, float keptMax)
        {
            if (min > kMinimumCap || keptMin != 0)
                min = keptMin != 0 ? keptMin : kMinimumCap;
            if (keptMax != 0)
            {
                max = keptMax;
                stretch = 0;
            }
        }

        public override void PlaceHorizontally(float x, float width)
        {
            float inner = width;
            if (showsVerticalBar)
                inner -= BarWidth;
            if (scrollsHorizontally && inner < measuredMinWidth)
            {
                showsHorizontalBar = true;
                minWidth = measuredMinWidth;
                maxWidth = measuredMaxWidth;
                base.PlaceHorizontally(x, measuredMinWidth);
                rect.width = width;
                viewWidth = measuredMinWidth;
                return;
            }
            showsHorizontalBar = false;
            if (scrollsHorizontally)
            {
                minWidth = measuredMinWidth;
                maxWidth = measuredMaxWidth;
            }
            base.PlaceHorizontally(x, inner);
            rect.width = width;
            viewWidth = inner;
        }

        public override void PlaceVertically(float y, float height)
        {
            float inner = height;
            if (showsHorizontalBar)
                inner -= BarHeight;
            if (scrollsVertically && inner < measuredMinHeight)
            {
                if (!showsHorizontalBar && !showsVerticalBar)
                {
                    // The vertical bar now takes width: the children are placed and measured again
                    // at the narrower width beside it.
                    viewWidth = Mathf.Max(rect.width - BarWidth, measuredMinWidth);
                    float keptWidth = rect.width;
                    PlaceHorizontally(rect.x, viewWidth);
                    MeasureHeight();
                    rect.width = keptWidth;
                }
                float keptMin = minHeight, keptMax = maxHeight;
                minHeight = measuredMinHeight;
                maxHeight = measuredMaxHeight;
                base.PlaceVertically(y, measuredMinHeight);
                minHeight = keptMin;
                maxHeight = keptMax;
                rect.height = height;
                viewHeight = measuredMinHeight;
                return;
            }
            if (scrollsVertically)
            {
                minHeight = measuredMinHeight;
                maxHeight = measuredMaxHeight;
            }
            base.PlaceVertically(y, inner);
            rect.height = height;
            viewHeight = inner;
        }
    }
}
