using System;

namespace KestuEngine.UI
{
    // Children in one line along a main axis: each sized from its own minimum, preferred and
    // flexible sizes along the line, stretched or aligned across it. The horizontal and vertical
    // groups only choose the main axis.
    public abstract class LinearLayoutGroup : LayoutGroup
    {
        [SerializeField] protected float m_Spacing = 0f;
        [SerializeField] protected bool m_ForceExpandWidth = true;
        [SerializeField] protected bool m_ForceExpandHeight = true;
        [SerializeField] protected bool m_ControlWidth = true;
        [SerializeField] protected bool m_ControlHeight = true;

        protected LinearLayoutGroup()
        {
        }

        public float spacing
        {
            get { return m_Spacing; }
            set
            {
                if (float.IsNaN(value) || float.IsInfinity(value))
                {
                    Debug.LogError(string.Format(UITexts.NonFiniteLayoutValue, "spacing", value), this);
                    return;
                }
                SetProperty(ref m_Spacing, value);
            }
        }

        public bool forceExpandWidth { get { return m_ForceExpandWidth; } set { SetProperty(ref m_ForceExpandWidth, value); } }
        public bool forceExpandHeight { get { return m_ForceExpandHeight; } set { SetProperty(ref m_ForceExpandHeight, value); } }
        public bool controlWidth { get { return m_ControlWidth; } set { SetProperty(ref m_ControlWidth, value); } }
        public bool controlHeight { get { return m_ControlHeight; } set { SetProperty(ref m_ControlHeight, value); } }

        float PaddingOn(int axis)
        {
            return axis == 0 ? m_Padding.horizontal : m_Padding.vertical;
        }

        // Across the line when the axis is not the main one.
        static bool IsAcross(int axis, bool isVertical)
        {
            return isVertical != (axis == 1);
        }

        protected void ComputeAxisTotals(int axis, bool isVertical)
        {
            float padding = PaddingOn(axis);
            bool control = axis == 0 ? m_ControlWidth : m_ControlHeight;
            bool forceExpand = axis == 0 ? m_ForceExpandWidth : m_ForceExpandHeight;
            float totalMin = padding;
            float totalPreferred = padding;
            float totalFlexible = 0f;
            bool across = IsAcross(axis, isVertical);
            for (int i = 0; i < rectChildren.Count; i++)
            {
                float min, preferred, flexible;
                GetChildSizes(rectChildren[i], axis, control, forceExpand, out min, out preferred, out flexible);
                if (across)
                {
                    totalMin = Mathf.Max(min + padding, totalMin);
                    totalPreferred = Mathf.Max(preferred + padding, totalPreferred);
                    totalFlexible = Mathf.Max(flexible, totalFlexible);
                }
                else
                {
                    totalMin += min + m_Spacing;
                    totalPreferred += preferred + m_Spacing;
                    totalFlexible += flexible;
                }
            }
            if (!across && rectChildren.Count > 0)
            {
                totalMin -= m_Spacing;
                totalPreferred -= m_Spacing;
            }
            totalPreferred = Mathf.Max(totalMin, totalPreferred);
            SetAxisTotals(totalMin, totalPreferred, totalFlexible, axis);
        }

        protected void PlaceChildrenAlongAxis(int axis, bool isVertical)
        {
            float size = rectTransform.rect.size[axis];
            bool control = axis == 0 ? m_ControlWidth : m_ControlHeight;
            bool forceExpand = axis == 0 ? m_ForceExpandWidth : m_ForceExpandHeight;
            float fraction = AlignmentFraction(axis);
            if (IsAcross(axis, isVertical))
            {
                float inner = size - PaddingOn(axis);
                for (int i = 0; i < rectChildren.Count; i++)
                {
                    RectTransform child = rectChildren[i];
                    float min, preferred, flexible;
                    GetChildSizes(child, axis, control, forceExpand, out min, out preferred, out flexible);
                    // The minimum is tested first: a child needing more than there is keeps it.
                    float required = Mathf.Clamp(inner, min, flexible > 0f ? size : preferred);
                    float start = AlignedStartOffset(axis, required);
                    if (control)
                        PlaceChildAlongAxis(child, axis, start, required);
                    else
                        PlaceChildAlongAxis(child, axis, start + (required - child.sizeDelta[axis]) * fraction);
                }
                return;
            }

            float position = axis == 0 ? m_Padding.left : m_Padding.top;
            // Alignment along the line only matters when nothing can stretch.
            if (TotalFlexibleSize(axis) == 0f && TotalPreferredSize(axis) < size)
                position = AlignedStartOffset(axis, TotalPreferredSize(axis) - PaddingOn(axis));
            float minToPreferred = 0f;
            if (TotalMinSize(axis) != TotalPreferredSize(axis))
                minToPreferred = Mathf.Clamp01((size - TotalMinSize(axis)) / (TotalPreferredSize(axis) - TotalMinSize(axis)));
            float perFlexible = 0f;
            if (size > TotalPreferredSize(axis) && TotalFlexibleSize(axis) > 0f)
                perFlexible = (size - TotalPreferredSize(axis)) / TotalFlexibleSize(axis);
            for (int i = 0; i < rectChildren.Count; i++)
            {
                RectTransform child = rectChildren[i];
                float min, preferred, flexible;
                GetChildSizes(child, axis, control, forceExpand, out min, out preferred, out flexible);
                float childSize = Mathf.Lerp(min, preferred, minToPreferred) + flexible * perFlexible;
                if (control)
                    PlaceChildAlongAxis(child, axis, position, childSize);
                else
                    PlaceChildAlongAxis(child, axis, position + (childSize - child.sizeDelta[axis]) * fraction);
                position += childSize + m_Spacing;
            }
        }

        // Without control the child's own size is both its minimum and its preferred size.
        void GetChildSizes(RectTransform child, int axis, bool control, bool forceExpand, out float min, out float preferred, out float flexible)
        {
            if (control)
            {
                LayoutQuery.SizesOf(child, axis, out min, out preferred, out flexible);
            }
            else
            {
                min = child.sizeDelta[axis];
                preferred = min;
                flexible = 0f;
            }
            if (forceExpand)
                flexible = Mathf.Max(flexible, 1f);
        }
    }

    // Children stacked from top to bottom.
    [AddComponentMenu("Layout/Vertical Layout Group", 151)]
    public class VerticalLayoutGroup : LinearLayoutGroup
    {
        protected VerticalLayoutGroup()
        {
        }

        // Only this pass collects the children; the vertical one uses the same collection.
        public override void CalculateHorizontalInput()
        {
            base.CalculateHorizontalInput();
            ComputeAxisTotals(0, true);
        }

        public override void CalculateVerticalInput()
        {
            ComputeAxisTotals(1, true);
        }

        public override void ApplyHorizontalLayout()
        {
            PlaceChildrenAlongAxis(0, true);
        }

        public override void ApplyVerticalLayout()
        {
            PlaceChildrenAlongAxis(1, true);
        }
    }

    // Children in a row from left to right.
    [AddComponentMenu("Layout/Horizontal Layout Group")]
    public class HorizontalLayoutGroup : LinearLayoutGroup
    {
        protected HorizontalLayoutGroup()
        {
        }

        public override void CalculateHorizontalInput()
        {
            base.CalculateHorizontalInput();
            ComputeAxisTotals(0, false);
        }

        public override void CalculateVerticalInput()
        {
            ComputeAxisTotals(1, false);
        }

        public override void ApplyHorizontalLayout()
        {
            PlaceChildrenAlongAxis(0, false);
        }

        public override void ApplyVerticalLayout()
        {
            PlaceChildrenAlongAxis(1, false);
        }
    }
}
