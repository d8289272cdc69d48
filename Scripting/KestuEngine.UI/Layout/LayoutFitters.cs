using System;

namespace KestuEngine.UI
{
    // Keeps its rect transform at a width-to-height ratio: one side from the other, or inside or
    // covering the parent. It applies itself at once rather than in the layout pass.
    [AddComponentMenu("Layout/Aspect Ratio Fitter")]
    [DisallowMultipleComponent]
    public class AspectRatioFitter : UIComponentBehaviour, ILayoutSelfDriver
    {
        public enum AspectMode { NoAspect = 0, HeightFromWidth = 1, WidthFromHeight = 2, FitInsideParent = 3, CoverParent = 4 }

        [SerializeField] AspectMode m_AspectMode = AspectMode.NoAspect;
        [SerializeField] float m_AspectRatio = 1f;

        [NonSerialized] RectTransform m_Rect;
        [NonSerialized] bool m_Fitting;
        DrivenRectTransformTracker m_Tracker;

        protected AspectRatioFitter()
        {
        }

        public AspectMode aspectMode
        {
            get { return m_AspectMode; }
            set
            {
                if (m_AspectMode == value)
                    return;
                m_AspectMode = value;
                UpdateFit();
            }
        }

        // Not validated: 0 gives an infinite height from the width.
        public float aspectRatio
        {
            get { return m_AspectRatio; }
            set
            {
                if (m_AspectRatio.Equals(value))
                    return;
                m_AspectRatio = value;
                UpdateFit();
            }
        }

        RectTransform rectTransform { get { return ComponentUtility.CachedRectTransform(this, ref m_Rect); } }

        protected override void OnEnable()
        {
            base.OnEnable();
            UpdateFit();
        }

        protected override void OnDisable()
        {
            m_Tracker.Clear();
            LayoutRebuildTask.RequestRebuild(rectTransform);
            base.OnDisable();
        }

        protected override void OnRectTransformDimensionsChange()
        {
            UpdateFit();
        }

        public virtual void ApplyHorizontalLayout() {}
        public virtual void ApplyVerticalLayout() {}

        // The fit's own writes change the rect's dimensions again; that nested notification is
        // not taken as a new change, so the fit cannot recurse without end.
        void UpdateFit()
        {
            if (!IsLive() || m_Fitting)
                return;
            RectTransform rect = rectTransform;
            if (rect == null)
                return;
            m_Fitting = true;
            try
            {
                m_Tracker.Clear();
                switch (m_AspectMode)
                {
                    case AspectMode.HeightFromWidth:
                        m_Tracker.Add(this, rect, DrivenTransformProperties.SizeDeltaY);
                        rect.SetSizeWithCurrentAnchors(RectTransform.Axis.Vertical, rect.rect.width / m_AspectRatio);
                        break;
                    case AspectMode.WidthFromHeight:
                        m_Tracker.Add(this, rect, DrivenTransformProperties.SizeDeltaX);
                        rect.SetSizeWithCurrentAnchors(RectTransform.Axis.Horizontal, rect.rect.height * m_AspectRatio);
                        break;
                    case AspectMode.FitInsideParent:
                    case AspectMode.CoverParent:
                        m_Tracker.Add(this, rect, DrivenTransformProperties.Anchors | DrivenTransformProperties.AnchoredPosition | DrivenTransformProperties.SizeDelta);
                        rect.anchorMin = Vector2.zero;
                        rect.anchorMax = Vector2.one;
                        rect.anchoredPosition = Vector2.zero;
                        var parentRect = rect.parent as RectTransform;
                        Vector2 parent = parentRect != null ? parentRect.rect.size : Vector2.zero;
                        if ((parent.y * m_AspectRatio < parent.x) != (m_AspectMode == AspectMode.FitInsideParent))
                            rect.sizeDelta = new Vector2(0f, SizeDeltaFor(rect, parent, parent.x / m_AspectRatio, 1));
                        else
                            rect.sizeDelta = new Vector2(SizeDeltaFor(rect, parent, parent.y * m_AspectRatio, 0), 0f);
                        break;
                }
            }
            finally
            {
                m_Fitting = false;
            }
        }

        // The size delta that gives the rect the wanted size under its current anchors.
        static float SizeDeltaFor(RectTransform rect, Vector2 parentSize, float size, int axis)
        {
            return size - parentSize[axis] * (rect.anchorMax[axis] - rect.anchorMin[axis]);
        }
    }

    // Sets the width, the height or both of its rect transform to the minimum or preferred size
    // the layout reports for it, in the layout pass.
    [AddComponentMenu("Layout/Content Size Fitter")]
    public class ContentSizeFitter : UIComponentBehaviour, ILayoutSelfDriver
    {
        public enum FitMode { NoFit = 0, FitToMinimum = 1, FitToPreferred = 2 }

        [SerializeField] protected FitMode m_HorizontalFit = FitMode.NoFit;
        [SerializeField] protected FitMode m_VerticalFit = FitMode.NoFit;

        [NonSerialized] RectTransform m_Rect;
        DrivenRectTransformTracker m_Tracker;

        protected ContentSizeFitter()
        {
        }

        public FitMode horizontalFit
        {
            get { return m_HorizontalFit; }
            set
            {
                if (m_HorizontalFit == value)
                    return;
                m_HorizontalFit = value;
                MarkDirty();
            }
        }

        public FitMode verticalFit
        {
            get { return m_VerticalFit; }
            set
            {
                if (m_VerticalFit == value)
                    return;
                m_VerticalFit = value;
                MarkDirty();
            }
        }

        RectTransform rectTransform { get { return ComponentUtility.CachedRectTransform(this, ref m_Rect); } }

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

        protected override void OnRectTransformDimensionsChange()
        {
            MarkDirty();
        }

        // Horizontal first, so a preferred height that depends on the width sees the new width.
        public virtual void ApplyHorizontalLayout()
        {
            m_Tracker.Clear();
            FitAlongAxis(0);
        }

        public virtual void ApplyVerticalLayout()
        {
            FitAlongAxis(1);
        }

        void FitAlongAxis(int axis)
        {
            FitMode mode = axis == 0 ? m_HorizontalFit : m_VerticalFit;
            if (mode == FitMode.NoFit)
                return;
            RectTransform rect = rectTransform;
            m_Tracker.Add(this, rect, axis == 0 ? DrivenTransformProperties.SizeDeltaX : DrivenTransformProperties.SizeDeltaY);
            float size = mode == FitMode.FitToMinimum ? LayoutQuery.MinimumSizeOf(rect, axis) : LayoutQuery.PreferredSizeOf(rect, axis);
            rect.SetSizeWithCurrentAnchors((RectTransform.Axis)axis, size);
        }

        protected void MarkDirty()
        {
            if (!IsLive())
                return;
            LayoutRebuildTask.RequestRebuild(rectTransform);
        }
    }
}
