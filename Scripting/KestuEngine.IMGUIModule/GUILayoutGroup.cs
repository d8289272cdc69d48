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

        // One axis of a record: width (false) or height (true).
        static float Min(GUILayoutEntry e, bool y) { return y ? e.minHeight : e.minWidth; }
        static float Max(GUILayoutEntry e, bool y) { return y ? e.maxHeight : e.maxWidth; }
        static int Stretch(GUILayoutEntry e, bool y) { return y ? e.stretchHeight : e.stretchWidth; }
        static int Lead(GUILayoutEntry e, bool y) { return y ? e.MarginTop : e.MarginLeft; }
        static int Trail(GUILayoutEntry e, bool y) { return y ? e.MarginBottom : e.MarginRight; }

        static void Measure(GUILayoutEntry e, bool y)
        {
            if (y)
                e.MeasureHeight();
            else
                e.MeasureWidth();
        }

        static void Place(GUILayoutEntry e, bool y, float position, float size)
        {
            if (y)
                e.PlaceVertically(position, size);
            else
                e.PlaceHorizontally(position, size);
        }

        public override void MeasureWidth()
        {
            MeasureAxis(false);
        }

        public override void MeasureHeight()
        {
            MeasureAxis(true);
        }

        // Stacked along the axis, children add up with spacing and the larger margin between
        // neighbours; across it, the largest child counts (with its margins for widths only).
        void MeasureAxis(bool y)
        {
            RectOffset padding = style.padding;
            if (entries.Count == 0)
            {
                float empty = y ? padding.vertical : padding.horizontal;
                SetRange(y, empty, empty);
                return;
            }
            float childMin = 0, childMax = 0;
            int childStretch = 0;
            int lead = 0, trail = 0;
            bool first = true;
            if (isVertical == y)
            {
                int lastMargin = 0;
                foreach (GUILayoutEntry child in entries)
                {
                    Measure(child, y);
                    if (child.takesPartInMargins)
                    {
                        int gap = first ? 0 : Math.Max(lastMargin, Lead(child, y));
                        childMin += Min(child, y) + spacing + gap;
                        childMax += Max(child, y) + spacing + gap;
                        lastMargin = Trail(child, y);
                        first = false;
                    }
                    else
                    {
                        childMin += Min(child, y);
                        childMax += Max(child, y);
                    }
                    childStretch += Stretch(child, y);
                }
                childMin -= spacing;
                childMax -= spacing;
                lead = Lead(entries[0], y);
                trail = lastMargin;
            }
            else
            {
                foreach (GUILayoutEntry child in entries)
                {
                    Measure(child, y);
                    if (child.takesPartInMargins)
                    {
                        int childLead = Lead(child, y), childTrail = Trail(child, y);
                        lead = first ? childLead : Math.Min(lead, childLead);
                        trail = first ? childTrail : Math.Min(trail, childTrail);
                        first = false;
                        float margins = y ? 0 : childLead + childTrail;
                        childMin = Mathf.Max(childMin, Min(child, y) + margins);
                        childMax = Mathf.Max(childMax, Max(child, y) + margins);
                    }
                    childStretch += Stretch(child, y);
                }
                if (!y)
                {
                    childMin -= lead + trail;
                    childMax -= lead + trail;
                }
            }
            if (y)
            {
                childMinHeight = childMin;
                childMaxHeight = childMax;
                childStretchCountY = childStretch;
            }
            else
            {
                childMinWidth = childMin;
                childMaxWidth = childMax;
                childStretchCountX = childStretch;
            }

            // A none-style group without an option on the other axis passes its edge margins up;
            // otherwise they count as padding.
            float padLead, padTrail;
            if (HasNoneStyle && !(y ? hasWidthOption : hasHeightOption))
            {
                if (y)
                {
                    m_OwnMarginTop = lead;
                    m_OwnMarginBottom = trail;
                }
                else
                {
                    m_OwnMarginLeft = lead;
                    m_OwnMarginRight = trail;
                }
                padLead = padTrail = 0;
            }
            else
            {
                padLead = Math.Max(y ? padding.top : padding.left, lead);
                padTrail = Math.Max(y ? padding.bottom : padding.right, trail);
            }
            float min = Mathf.Max(Min(this, y), childMin + padLead + padTrail);
            float max = Max(this, y);
            int stretch = Stretch(this, y);
            if (max == 0)
            {
                stretch += childStretch + ((y ? style.stretchHeight : style.stretchWidth) ? 1 : 0);
                max = childMax + padLead + padTrail;
            }
            else
            {
                stretch = 0;
            }
            max = Mathf.Max(max, min);
            float fixedSize = y ? style.fixedHeight : style.fixedWidth;
            if (fixedSize != 0)
            {
                min = max = fixedSize;
                stretch = 0;
            }
            SetRange(y, min, max);
            if (y)
                stretchHeight = stretch;
            else
                stretchWidth = stretch;
        }

        void SetRange(bool y, float min, float max)
        {
            if (y)
            {
                minHeight = min;
                maxHeight = max;
            }
            else
            {
                minWidth = min;
                maxWidth = max;
            }
        }

        public override void PlaceHorizontally(float x, float width)
        {
            base.PlaceHorizontally(x, width);
            PlaceAxis(false, zeroOrigin ? 0 : x, width);
        }

        public override void PlaceVertically(float y, float height)
        {
            base.PlaceVertically(y, height);
            if (entries.Count != 0)
                PlaceAxis(true, zeroOrigin ? 0 : y, height);
        }

        // Along the axis the children share the size: each the same fraction of its range, then
        // the surplus by stretch weight, rounded half to even. Across it each gets the full size
        // inside its margins (or the padding), unrounded.
        void PlaceAxis(bool y, float position, float size)
        {
            RectOffset padding = style.padding;
            int count = entries.Count;
            if (isVertical != y)
            {
                if (HasNoneStyle)
                {
                    float lead = Lead(this, y);
                    float available = size + Lead(this, y) + Trail(this, y);
                    foreach (GUILayoutEntry child in entries)
                    {
                        float childSize = available - Lead(child, y) - Trail(child, y);
                        if (Stretch(child, y) == 0)
                            childSize = Mathf.Clamp(childSize, Min(child, y), Max(child, y));
                        Place(child, y, position - lead + Lead(child, y), childSize);
                    }
                }
                else
                {
                    foreach (GUILayoutEntry child in entries)
                    {
                        float lead = Math.Max(Lead(child, y), y ? padding.top : padding.left);
                        float trail = Math.Max(Trail(child, y), y ? padding.bottom : padding.right);
                        float childSize = size - trail - lead;
                        if (Stretch(child, y) == 0)
                            childSize = Mathf.Clamp(childSize, Min(child, y), Max(child, y));
                        Place(child, y, position + lead, childSize);
                    }
                }
                return;
            }
            if (!HasNoneStyle)
            {
                float padLead = y ? padding.top : padding.left, padTrail = y ? padding.bottom : padding.right;
                if (count != 0)
                {
                    padLead = Mathf.Max(padLead, Lead(entries[0], y));
                    padTrail = Mathf.Max(padTrail, Trail(entries[count - 1], y));
                }
                position += padLead;
                size -= padLead + padTrail;
            }
            size -= spacing * (count - 1);
            float childMin = y ? childMinHeight : childMinWidth;
            float childMax = y ? childMaxHeight : childMaxWidth;
            int childStretch = y ? childStretchCountY : childStretchCountX;
            float t = childMin == childMax ? 0 : Mathf.Clamp01((size - childMin) / (childMax - childMin));
            float perStretch = size > childMax && childStretch > 0 ? (size - childMax) / childStretch : 0;
            int lastMargin = 0;
            bool first = true;
            foreach (GUILayoutEntry child in entries)
            {
                float childSize = Mathf.Lerp(Min(child, y), Max(child, y), t);
                if (child.takesPartInMargins)
                {
                    position += first ? 0 : Math.Max(lastMargin, Lead(child, y));
                    lastMargin = Trail(child, y);
                    first = false;
                }
                childSize += perStretch * Stretch(child, y);
                Place(child, y, Mathf.Round(position), Mathf.Round(childSize));
                position += childSize + spacing;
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
