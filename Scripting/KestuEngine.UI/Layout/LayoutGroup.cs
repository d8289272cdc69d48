using System;
using System.Collections;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // The base of the layout groups: padding, child alignment, the children that take part, the
    // totals the group reports as a size source, the placing of one child along one axis, and the
    // rules for when the group marks its layout dirty.
    public abstract class LayoutGroup : UIComponentBehaviour, ILayoutSizeSource, ILayoutContainer
    {
        [SerializeField] protected RectOffset m_Padding = new RectOffset();
        [SerializeField] protected TextAnchor m_ChildAlignment = TextAnchor.UpperLeft;

        [NonSerialized] RectTransform m_Rect;
        protected DrivenRectTransformTracker m_Tracker;
        Vector2 m_TotalMinSize = Vector2.zero;
        Vector2 m_TotalPreferredSize = Vector2.zero;
        Vector2 m_TotalFlexibleSize = Vector2.zero;
        [NonSerialized] readonly List<RectTransform> m_RectChildren = new List<RectTransform>();

        protected LayoutGroup()
        {
            if (m_Padding == null)
                m_Padding = new RectOffset();
        }

        // Never null: the placing reads it on every pass.
        public RectOffset Padding
        {
            get { return m_Padding; }
            set
            {
                if (value == null)
                {
                    Debug.LogError(UITexts.NullPadding, this);
                    return;
                }
                SetProperty(ref m_Padding, value);
            }
        }

        public TextAnchor ChildrenAnchor
        {
            get { return m_ChildAlignment; }
            set
            {
                if ((int)value < 0 || (int)value > 8)
                {
                    Debug.LogError(string.Format(UITexts.AlignmentOutOfRange, (int)value), this);
                    return;
                }
                SetProperty(ref m_ChildAlignment, value);
            }
        }

        protected RectTransform rectTransform { get { return ComponentUtility.CachedRectTransform(this, ref m_Rect); } }

        protected List<RectTransform> rectChildren { get { return m_RectChildren; } }

        // The base of the horizontal input step: the children that take part in this rebuild.
        public virtual void CalculateHorizontalInput()
        {
            CollectLayoutChildren();
        }

        public abstract void CalculateVerticalInput();
        public abstract void ApplyHorizontalLayout();
        public abstract void ApplyVerticalLayout();

        public virtual float MinimumWidth { get { return TotalMinSize(0); } }
        public virtual float PreferredWidth { get { return TotalPreferredSize(0); } }
        public virtual float FlexibleWidth { get { return TotalFlexibleSize(0); } }
        public virtual float MinimumHeight { get { return TotalMinSize(1); } }
        public virtual float PreferredHeight { get { return TotalPreferredSize(1); } }
        public virtual float FlexibleHeight { get { return TotalFlexibleSize(1); } }
        public virtual int LayoutPriority { get { return 0; } }

        // Active children with a rect transform, unless every exclusion on the child says it stays
        // out.
        protected void CollectLayoutChildren()
        {
            m_RectChildren.Clear();
            List<Component> exclusions = TempListPool<Component>.Get();
            RectTransform rect = rectTransform;
            for (int i = 0; i < rect.childCount; i++)
            {
                var child = rect.GetChild(i) as RectTransform;
                if (child == null || !child.gameObject.activeInHierarchy)
                    continue;
                child.GetComponents(typeof(ILayoutExclusion), exclusions);
                if (exclusions.Count == 0)
                {
                    m_RectChildren.Add(child);
                    continue;
                }
                for (int j = 0; j < exclusions.Count; j++)
                {
                    if (!((ILayoutExclusion)exclusions[j]).IgnoresLayout)
                    {
                        m_RectChildren.Add(child);
                        break;
                    }
                }
            }
            TempListPool<Component>.Release(exclusions);
            m_Tracker.Clear();
        }

        protected float TotalMinSize(int axis) { return m_TotalMinSize[axis]; }
        protected float TotalPreferredSize(int axis) { return m_TotalPreferredSize[axis]; }
        protected float TotalFlexibleSize(int axis) { return m_TotalFlexibleSize[axis]; }

        protected void SetAxisTotals(float totalMin, float totalPreferred, float totalFlexible, int axis)
        {
            m_TotalMinSize[axis] = totalMin;
            m_TotalPreferredSize[axis] = totalPreferred;
            m_TotalFlexibleSize[axis] = totalFlexible;
        }

        // Left, centre, right give 0, 0.5, 1 on axis 0; upper, middle, lower the same on axis 1.
        protected float AlignmentFraction(int axis)
        {
            int alignment = (int)m_ChildAlignment;
            return axis == 0 ? (alignment % 3) * 0.5f : (alignment / 3) * 0.5f;
        }

        // Where content needing requiredSpace (without padding) starts; the surplus may be negative
        // and is not clamped.
        protected float AlignedStartOffset(int axis, float requiredSpace)
        {
            float required = requiredSpace + (axis == 0 ? m_Padding.horizontal : m_Padding.vertical);
            float available = rectTransform.rect.size[axis];
            float surplus = available - required;
            return (axis == 0 ? m_Padding.left : m_Padding.top) + surplus * AlignmentFraction(axis);
        }

        // From the group's left edge on axis 0, downwards from its top edge on axis 1.
        protected void PlaceChildAlongAxis(RectTransform child, int axis, float position, float size)
        {
            if (child == null)
                return;
            m_Tracker.Add(this, child, DrivenTransformProperties.Anchors |
                (axis == 0 ? DrivenTransformProperties.AnchoredPositionX | DrivenTransformProperties.SizeDeltaX
                           : DrivenTransformProperties.AnchoredPositionY | DrivenTransformProperties.SizeDeltaY));
            child.SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform.Edge.Left : RectTransform.Edge.Top, position, size);
        }

        protected void PlaceChildAlongAxis(RectTransform child, int axis, float position)
        {
            if (child == null)
                return;
            PlaceChildAlongAxis(child, axis, position, child.sizeDelta[axis]);
        }

        // A group whose parent holds no container (enabled or not) decides its own size.
        public bool IsRootGroup
        {
            get
            {
                Transform parent = transform.parent;
                return parent == null || parent.GetComponent(typeof(ILayoutContainer)) == null;
            }
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            MarkDirty();
        }

        protected override void OnDisable()
        {
            m_Tracker.Clear();
            LayoutRebuildTask.RequestRebuild(rectTransform);
            base.OnDisable();
        }

        protected override void OnDidApplyAnimationProperties()
        {
            MarkDirty();
        }

        protected override void OnRectTransformDimensionsChange()
        {
            base.OnRectTransformDimensionsChange();
            if (IsRootGroup)
                MarkDirty();
        }

        protected virtual void OnTransformChildrenChanged()
        {
            MarkDirty();
        }

        // Stores a changed value and marks the layout dirty; an equal value (by the value's own
        // Equals, so vectors compare exactly) changes nothing.
        protected void SetProperty<T>(ref T currentValue, T newValue)
        {
            if ((currentValue == null && newValue == null) || (currentValue != null && currentValue.Equals(newValue)))
                return;
            currentValue = newValue;
            MarkDirty();
        }

        // Inside the layout pass the request waits for the next frame: the running pass would
        // otherwise take a task for a root it has already walked.
        protected void MarkDirty()
        {
            if (!IsLive())
                return;
            if (CanvasRebuildRegistry.IsRebuildingLayout())
                StartCoroutine(DelayedRequest(rectTransform));
            else
                LayoutRebuildTask.RequestRebuild(rectTransform);
        }

        IEnumerator DelayedRequest(RectTransform rect)
        {
            yield return null;
            LayoutRebuildTask.RequestRebuild(rect);
        }
    }

    internal static class ComponentUtility
    {
        // The owner's rect transform, looked up again while the cached one is missing or destroyed.
        internal static RectTransform CachedRectTransform(Component owner, ref RectTransform cache)
        {
            if (cache == null)
                cache = owner.GetComponent<RectTransform>();
            return cache;
        }

        // The game object's component of type T, added first when it has none.
        internal static T GetOrAddComponent<T>(GameObject go) where T : Component
        {
            T component = go.GetComponent<T>();
            if (component)
                return component;
            return go.AddComponent<T>();
        }
    }
}
