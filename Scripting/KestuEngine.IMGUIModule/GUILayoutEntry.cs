using System;

namespace KestuEngine
{
    // One control's record in the automatic layout: its size range, its stretch weights, its
    // style (for the margins) and, once placed, its rectangle. A maximum of 0 is "not limited
    // yet" while measuring.
    internal class GUILayoutEntry
    {
        public float minWidth;
        public float maxWidth;
        public float minHeight;
        public float maxHeight;
        public Rect rect = new Rect(0, 0, 0, 0);
        public int stretchWidth;
        public int stretchHeight;
        // False only for spaces, which take no spacing and no margin while measuring.
        public bool takesPartInMargins = true;
        GUIStyle m_Style = GUIStyle.none;

        // The indent of the diagnostic text.
        protected static int indent = 0;

        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            this.style = style ?? GUIStyle.none;
        }

        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, LayoutOption[] options)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            this.style = style;
            ApplyLayoutOptions(options);
        }

        public GUIStyle style
        {
            get { return m_Style; }
            set
            {
                m_Style = value;
                AdoptStyle(value);
            }
        }

        public virtual int MarginLeft { get { return style.margin.left; } }
        public virtual int MarginRight { get { return style.margin.right; } }
        public virtual int MarginTop { get { return style.margin.top; } }
        public virtual int MarginBottom { get { return style.margin.bottom; } }
        public int MarginHorizontal { get { return MarginLeft + MarginRight; } }
        public int MarginVertical { get { return MarginTop + MarginBottom; } }

        // A leaf's range is fixed when it is made.
        public virtual void MeasureWidth() {}

        public virtual void MeasureHeight() {}

        public virtual void PlaceHorizontally(float x, float width)
        {
            rect.x = x;
            rect.width = width;
        }

        public virtual void PlaceVertically(float y, float height)
        {
            rect.y = y;
            rect.height = height;
        }

        protected virtual void AdoptStyle(GUIStyle style)
        {
            stretchWidth = style.fixedWidth == 0 && style.stretchWidth ? 1 : 0;
            stretchHeight = style.fixedHeight == 0 && style.stretchHeight ? 1 : 0;
            m_Style = style;
        }

        public virtual void ApplyLayoutOptions(LayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (LayoutOption option in options)
            {
                switch (option.type)
                {
                    case LayoutOptionKind.fixedWidth:
                        minWidth = maxWidth = (float)option.value;
                        stretchWidth = 0;
                        break;
                    case LayoutOptionKind.fixedHeight:
                        minHeight = maxHeight = (float)option.value;
                        stretchHeight = 0;
                        break;
                    case LayoutOptionKind.minWidth:
                        SetMinimum(ref minWidth, ref maxWidth, (float)option.value);
                        break;
                    case LayoutOptionKind.maxWidth:
                        SetMaximum(ref minWidth, ref maxWidth, (float)option.value);
                        stretchWidth = 0;
                        break;
                    case LayoutOptionKind.minHeight:
                        SetMinimum(ref minHeight, ref maxHeight, (float)option.value);
                        break;
                    case LayoutOptionKind.maxHeight:
                        SetMaximum(ref minHeight, ref maxHeight, (float)option.value);
                        stretchHeight = 0;
                        break;
                    case LayoutOptionKind.stretchWidth:
                        stretchWidth = (int)option.value;
                        break;
                    case LayoutOptionKind.stretchHeight:
                        stretchHeight = (int)option.value;
                        break;
                }
            }
            if (maxWidth != 0 && maxWidth < minWidth)
                maxWidth = minWidth;
            if (maxHeight != 0 && maxHeight < minHeight)
                maxHeight = minHeight;
        }

        static void SetMinimum(ref float min, ref float max, float value)
        {
            min = value;
            if (max < min)
                max = min;
        }

        static void SetMaximum(ref float min, ref float max, float value)
        {
            max = value;
            if (min > max)
                min = max;
        }

        protected static string Indent()
        {
            return new string(' ', indent);
        }

        public override string ToString()
        {
            return string.Format("{0}{1}-{2} ({3} {4}, {5} {6}) W({7} {8}{9}) H({10} {11}{12})", Indent(),
                style != null ? style.name : "NULL STYLE", GetType().Name, rect.x, rect.xMax, rect.y, rect.yMax, minWidth, maxWidth,
                stretchWidth != 0 ? "+" : "", minHeight, maxHeight, stretchHeight != 0 ? "+" : "");
        }
    }

    // A label or other control whose height depends on the width it is given: its width range
    // comes from the style's word measurements, its height from the placed width.
    internal sealed class WordWrapLayoutEntry : GUILayoutEntry
    {
        readonly GUIContent m_Content;
        readonly float m_OptionMinHeight;
        readonly float m_OptionMaxHeight;

        public WordWrapLayoutEntry(GUIStyle style, GUIContent content, LayoutOption[] options) : base(0, 0, 0, 0, style, options)
        {
            m_Content = new GUIContent(content);
            m_OptionMinHeight = minHeight;
            m_OptionMaxHeight = maxHeight;
        }

        public override void MeasureWidth()
        {
            if (minWidth != 0 && maxWidth != 0)
                return;
            float measuredMin, measuredMax;
            style.CalcMinMaxWidth(m_Content, out measuredMin, out measuredMax);
            if (minWidth == 0)
                minWidth = Mathf.Ceil(measuredMin);
            if (maxWidth == 0)
                maxWidth = Mathf.Ceil(measuredMax);
        }

        public override void MeasureHeight()
        {
            if (m_OptionMinHeight != 0 && m_OptionMaxHeight != 0)
                return;
            float height = style.CalcHeight(m_Content, rect.width);
            minHeight = m_OptionMinHeight != 0 ? m_OptionMinHeight : height;
            maxHeight = m_OptionMaxHeight != 0 ? m_OptionMaxHeight : height;
        }
    }
}
