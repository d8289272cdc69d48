using System;
using System.Collections.Generic;
using System.Text;

namespace KestuEngine
{
    // A layout record that holds others, stacked vertically or side by side. Measuring runs
    // widths first, then heights; placement rounds positions and sizes half to even.
    internal class GUILayoutGroup : GUILayoutEntry
    {
        public List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        public bool isVertical = true;
        // Children are placed from (0, 0) rather than from the group's own corner.
        public bool zeroOrigin = false;
        public float spacing = 0;
        public bool isWindow = false;
        public int windowId = -1;
        public int cursor = 0;
        protected int childStretchCountX = 100;
        protected int childStretchCountY = 100;
        protected bool hasHeightOption = false;
        protected bool hasWidthOption = false;
        protected float childMinWidth = 100;
        protected float childMaxWidth = 100;
        protected float childMinHeight = 100;
        protected float childMaxHeight = 100;
        int m_OwnMarginLeft = 0;
        int m_OwnMarginRight = 0;
        int m_OwnMarginTop = 0;
        int m_OwnMarginBottom = 0;

        public GUILayoutGroup() : base(0, 0, 0, 0, GUIStyle.none) {}

        public override int MarginLeft { get { return m_OwnMarginLeft; } }
        public override int MarginRight { get { return m_OwnMarginRight; } }
        public override int MarginTop { get { return m_OwnMarginTop; } }
        public override int MarginBottom { get { return m_OwnMarginBottom; } }

        public void Add(GUILayoutEntry entry)
        {
            entries.Add(entry);
        }

        public GUILayoutEntry Next()
        {
            if (cursor < entries.Count)
                return entries[cursor++];
            throw new ArgumentException(string.Format(
                "Layout record {0} was asked for in a group of {1} records during a {2} event: the GUI calls differ from those of the Layout event.",
                cursor, entries.Count, Event.current != null ? Event.current.rawType.ToString() : "missing"));
        }

        public void RewindCursor()
        {
            cursor = 0;
        }

        protected override void AdoptStyle(GUIStyle style)
        {
            base.AdoptStyle(style);
            RectOffset margin = style.margin;
            m_OwnMarginLeft = margin.left;
            m_OwnMarginRight = margin.right;
            m_OwnMarginTop = margin.top;
            m_OwnMarginBottom = margin.bottom;
        }

        public override void ApplyLayoutOptions(LayoutOption[] options)
        {
            if (options == null)
                return;
            base.ApplyLayoutOptions(options);
            foreach (LayoutOption option in options)
            {
                switch (option.type)
                {
                    case LayoutOptionKind.fixedWidth:
                    case LayoutOptionKind.minWidth:
                    case LayoutOptionKind.maxWidth:
                        hasWidthOption = true;
                        break;
                    case LayoutOptionKind.fixedHeight:
                    case LayoutOptionKind.minHeight:
                    case LayoutOptionKind.maxHeight:
                        hasHeightOption = true;
                        break;
                    case LayoutOptionKind.spacing:
                        spacing = (int)option.value;
                        break;
                }
            }
        }

        bool HasNoneStyle { get { return ReferenceEquals(style, GUIStyle.none); } }

        public override void MeasureWidth()
        {
            RectOffset padding = style.padding;
            if (entries.Count == 0)
            {
                maxWidth = minWidth = padding.horizontal;
                return;
            }
            childMinWidth = 0;
            childMaxWidth = 0;
            childStretchCountX = 0;
            int left = 0, right = 0;
            bool first = true;
            if (isVertical)
            {
                foreach (GUILayoutEntry child in entries)
                {
                    child.MeasureWidth();
                    if (child.takesPartInMargins)
                    {
                        int childLeft = child.MarginLeft, childRight = child.MarginRight;
                        if (first)
                        {
                            left = childLeft;
                            right = childRight;
                        }
                        else
                        {
                            left = Math.Min(left, childLeft);
                            right = Math.Min(right, childRight);
                        }
                        childMinWidth = Mathf.Max(childMinWidth, child.minWidth + childLeft + childRight);
                        childMaxWidth = Mathf.Max(childMaxWidth, child.maxWidth + childLeft + childRight);
                        first = false;
                    }
                    childStretchCountX += child.stretchWidth;
                }
                childMinWidth -= left + right;
                childMaxWidth -= left + right;
            }
            else
            {
                int lastMargin = 0;
                foreach (GUILayoutEntry child in entries)
                {
                    child.MeasureWidth();
                    if (child.takesPartInMargins)
                    {
                        int gap = first ? 0 : Math.Max(lastMargin, child.MarginLeft);
                        childMinWidth += child.minWidth + spacing + gap;
                        childMaxWidth += child.maxWidth + spacing + gap;
                        lastMargin = child.MarginRight;
                        first = false;
                    }
                    else
                    {
                        childMinWidth += child.minWidth;
                        childMaxWidth += child.maxWidth;
                    }
                    childStretchCountX += child.stretchWidth;
                }
                childMinWidth -= spacing;
                childMaxWidth -= spacing;
                left = entries[0].MarginLeft;
                right = lastMargin;
            }
            float padLeft, padRight;
            if (HasNoneStyle && !hasHeightOption)
            {
                m_OwnMarginLeft = left;
                m_OwnMarginRight = right;
                padLeft = padRight = 0;
            }
            else
            {
                padLeft = Math.Max(padding.left, left);
                padRight = Math.Max(padding.right, right);
            }
            minWidth = Mathf.Max(minWidth, childMinWidth + padLeft + padRight);
            if (maxWidth == 0)
            {
                stretchWidth += childStretchCountX + (style.stretchWidth ? 1 : 0);
                maxWidth = childMaxWidth + padLeft + padRight;
            }
            else
            {
                stretchWidth = 0;
            }
            maxWidth = Mathf.Max(maxWidth, minWidth);
            float fixedWidth = style.fixedWidth;
            if (fixedWidth != 0)
            {
                maxWidth = minWidth = fixedWidth;
                stretchWidth = 0;
            }
        }

        public override void MeasureHeight()
        {
            RectOffset padding = style.padding;
            if (entries.Count == 0)
            {
                maxHeight = minHeight = padding.vertical;
                return;
            }
            childMinHeight = 0;
            childMaxHeight = 0;
            childStretchCountY = 0;
            int top = 0, bottom = 0;
            bool first = true;
            if (isVertical)
            {
                int lastMargin = 0;
                foreach (GUILayoutEntry child in entries)
                {
                    child.MeasureHeight();
                    if (child.takesPartInMargins)
                    {
                        int gap = first ? 0 : Math.Max(lastMargin, child.MarginTop);
                        childMinHeight += child.minHeight + spacing + gap;
                        childMaxHeight += child.maxHeight + spacing + gap;
                        lastMargin = child.MarginBottom;
                        first = false;
                    }
                    else
                    {
                        childMinHeight += child.minHeight;
                        childMaxHeight += child.maxHeight;
                    }
                    childStretchCountY += child.stretchHeight;
                }
                childMinHeight -= spacing;
                childMaxHeight -= spacing;
                top = entries[0].MarginTop;
                bottom = lastMargin;
            }
            else
            {
                foreach (GUILayoutEntry child in entries)
                {
                    child.MeasureHeight();
                    if (child.takesPartInMargins)
                    {
                        int childTop = child.MarginTop, childBottom = child.MarginBottom;
                        if (first)
                        {
                            top = childTop;
                            bottom = childBottom;
                        }
                        else
                        {
                            top = Math.Min(top, childTop);
                            bottom = Math.Min(bottom, childBottom);
                        }
                        first = false;
                        childMinHeight = Mathf.Max(childMinHeight, child.minHeight);
                        childMaxHeight = Mathf.Max(childMaxHeight, child.maxHeight);
                    }
                    childStretchCountY += child.stretchHeight;
                }
            }
            float padTop, padBottom;
            if (HasNoneStyle && !hasWidthOption)
            {
                m_OwnMarginTop = top;
                m_OwnMarginBottom = bottom;
                padTop = padBottom = 0;
            }
            else
            {
                padTop = Math.Max(padding.top, top);
                padBottom = Math.Max(padding.bottom, bottom);
            }
            minHeight = Mathf.Max(minHeight, childMinHeight + padTop + padBottom);
            if (maxHeight == 0)
            {
                stretchHeight += childStretchCountY + (style.stretchHeight ? 1 : 0);
                maxHeight = childMaxHeight + padTop + padBottom;
            }
            else
            {
                stretchHeight = 0;
            }
            maxHeight = Mathf.Max(maxHeight, minHeight);
            float fixedHeight = style.fixedHeight;
            if (fixedHeight != 0)
            {
                maxHeight = minHeight = fixedHeight;
                stretchHeight = 0;
            }
        }

        public override void PlaceHorizontally(float x, float width)
        {
            base.PlaceHorizontally(x, width);
            if (zeroOrigin)
                x = 0;
            RectOffset padding = style.padding;
            int count = entries.Count;
            if (isVertical)
            {
                if (HasNoneStyle)
                {
                    float marginLeft = MarginLeft;
                    float available = width + MarginLeft + MarginRight;
                    foreach (GUILayoutEntry child in entries)
                    {
                        float childWidth = available - child.MarginLeft - child.MarginRight;
                        if (child.stretchWidth == 0)
                            childWidth = Mathf.Clamp(childWidth, child.minWidth, child.maxWidth);
                        child.PlaceHorizontally(x - marginLeft + child.MarginLeft, childWidth);
                    }
                }
                else
                {
                    foreach (GUILayoutEntry child in entries)
                    {
                        float left = Math.Max(child.MarginLeft, padding.left);
                        float right = Math.Max(child.MarginRight, padding.right);
                        float childWidth = width - right - left;
                        if (child.stretchWidth == 0)
                            childWidth = Mathf.Clamp(childWidth, child.minWidth, child.maxWidth);
                        child.PlaceHorizontally(x + left, childWidth);
                    }
                }
                return;
            }
            if (!HasNoneStyle)
            {
                float padLeft = padding.left, padRight = padding.right;
                if (count != 0)
                {
                    padLeft = Mathf.Max(padLeft, entries[0].MarginLeft);
                    padRight = Mathf.Max(padRight, entries[count - 1].MarginRight);
                }
                x += padLeft;
                width -= padLeft + padRight;
            }
            width -= spacing * (count - 1);
            float t = childMinWidth == childMaxWidth ? 0 : Mathf.Clamp01((width - childMinWidth) / (childMaxWidth - childMinWidth));
            float perStretch = width > childMaxWidth && childStretchCountX > 0 ? (width - childMaxWidth) / childStretchCountX : 0;
            int lastMargin = 0;
            bool first = true;
            foreach (GUILayoutEntry child in entries)
            {
                float childWidth = Mathf.Lerp(child.minWidth, child.maxWidth, t);
                if (child.takesPartInMargins)
                {
                    x += first ? 0 : Math.Max(lastMargin, child.MarginLeft);
                    lastMargin = child.MarginRight;
                    first = false;
                }
                childWidth += perStretch * child.stretchWidth;
                child.PlaceHorizontally(Mathf.Round(x), Mathf.Round(childWidth));
                x += childWidth + spacing;
            }
        }

        public override void PlaceVertically(float y, float height)
        {
            base.PlaceVertically(y, height);
            int count = entries.Count;
            if (count == 0)
                return;
            if (zeroOrigin)
                y = 0;
            RectOffset padding = style.padding;
            if (!isVertical)
            {
                if (HasNoneStyle)
                {
                    float marginTop = MarginTop;
                    float available = height + MarginTop + MarginBottom;
                    foreach (GUILayoutEntry child in entries)
                    {
                        float childHeight = available - child.MarginTop - child.MarginBottom;
                        if (child.stretchHeight == 0)
                            childHeight = Mathf.Clamp(childHeight, child.minHeight, child.maxHeight);
                        child.PlaceVertically(y - marginTop + child.MarginTop, childHeight);
                    }
                }
                else
                {
                    foreach (GUILayoutEntry child in entries)
                    {
                        float top = Math.Max(child.MarginTop, padding.top);
                        float bottom = Math.Max(child.MarginBottom, padding.bottom);
                        float childHeight = height - bottom - top;
                        if (child.stretchHeight == 0)
                            childHeight = Mathf.Clamp(childHeight, child.minHeight, child.maxHeight);
                        child.PlaceVertically(y + top, childHeight);
                    }
                }
                return;
            }
            if (!HasNoneStyle)
            {
                float padTop = Mathf.Max(padding.top, entries[0].MarginTop);
                float padBottom = Mathf.Max(padding.bottom, entries[count - 1].MarginBottom);
                y += padTop;
                height -= padTop + padBottom;
            }
            height -= spacing * (count - 1);
            float t = childMinHeight == childMaxHeight ? 0 : Mathf.Clamp01((height - childMinHeight) / (childMaxHeight - childMinHeight));
            float perStretch = height > childMaxHeight && childStretchCountY > 0 ? (height - childMaxHeight) / childStretchCountY : 0;
            int lastMargin = 0;
            bool first = true;
            foreach (GUILayoutEntry child in entries)
            {
                float childHeight = Mathf.Lerp(child.minHeight, child.maxHeight, t);
                if (child.takesPartInMargins)
                {
                    y += first ? 0 : Math.Max(lastMargin, child.MarginTop);
                    lastMargin = child.MarginBottom;
                    first = false;
                }
                childHeight += perStretch * child.stretchHeight;
                child.PlaceVertically(Mathf.Round(y), Mathf.Round(childHeight));
                y += childHeight + spacing;
            }
        }

        public override string ToString()
        {
            var text = new StringBuilder();
            text.Append(base.ToString()).Append(" [").Append(childMinHeight).Append("] {\n");
            indent += 4;
            foreach (GUILayoutEntry child in entries)
                text.Append(child.ToString()).Append('\n');
            indent -= 4;
            text.Append(Indent()).Append('}');
            return text.ToString();
        }
    }
}
