using System;
using KestuEngine.Events;

namespace KestuEngine.UI
{
    // A content rect transform moved inside a viewport by dragging, by the scroll wheel or
    // through two optional scrollbars. Its bounds are kept in the visible rect's space; the
    // scrollbars show the position and the share of the content in view, and may hide when
    // nothing needs scrolling, the viewport then growing into their room. The input handlers
    // and the motion of each frame are in ScrollRectMotion.cs.
    [AddComponentMenu("UI/Scroll Rect")]
    public partial class ScrollRect : UIComponentBehaviour, DragPrepareReceiver, DragBeginReceiver, DragReceiver, DragEndReceiver,
        ScrollReceiver, IRebuildable, ILayoutSizeSource, ILayoutDriver
    {
        public enum MovementType
        {
            Unrestricted = 0,
            Elastic = 1,
            Clamped = 2,
        }

        public enum ScrollbarVisibility
        {
            Permanent = 0,
            AutoHide = 1,
            AutoHideAndExpandViewport = 2,
        }

        [Serializable]
        public class ScrollPositionEvent : KestuEvent<Vector2> {}

        [SerializeField] RectTransform m_Content;
        [SerializeField] bool m_Horizontal = true;
        [SerializeField] bool m_Vertical = true;
        [SerializeField] MovementType m_MovementType = MovementType.Elastic;
        [SerializeField] float m_Elasticity = 0.1f;
        [SerializeField] bool m_Inertia = true;
        [SerializeField] float m_DecelerationRate = 0.135f;
        [SerializeField] float m_ScrollSensitivity = 1.0f;
        [SerializeField] RectTransform m_Viewport;
        [SerializeField] Scrollbar m_HorizontalScrollbar;
        [SerializeField] Scrollbar m_VerticalScrollbar;
        [SerializeField] ScrollbarVisibility m_HorizontalScrollbarVisibility;
        [SerializeField] ScrollbarVisibility m_VerticalScrollbarVisibility;
        [SerializeField] float m_HorizontalScrollbarSpacing;
        [SerializeField] float m_VerticalScrollbarSpacing;
        [SerializeField] ScrollPositionEvent m_PositionChangedEvent = new ScrollPositionEvent();

        Vector2 m_DragStartCursor = Vector2.zero;
        Vector2 m_DragStartContentPosition = Vector2.zero;
        RectTransform m_VisibleRect;
        Bounds m_ContentBounds;
        Bounds m_ViewBounds;
        Vector2 m_Velocity;
        bool m_Dragging;
        bool m_Scrolling;
        Vector2 m_PreviousPosition = Vector2.zero;
        Bounds m_PreviousContentBounds;
        Bounds m_PreviousViewBounds;
        bool m_PostLayoutDone;
        bool m_HorizontalBarExpandsView;
        bool m_VerticalBarExpandsView;
        float m_HorizontalBarHeight;
        float m_VerticalBarWidth;
        RectTransform m_RectTransform;
        RectTransform m_HorizontalScrollbarRect;
        RectTransform m_VerticalScrollbarRect;
        DrivenRectTransformTracker m_Tracker;
        readonly Vector3[] m_Corners = new Vector3[4];
        // While the view hands its own position to its scrollbars, their value events (a clamped
        // copy of that position) must not move the content back: an elastic overshoot would snap
        // to the edge.
        bool m_SyncingScrollbars;
        EventAction<float> m_HorizontalListener;
        EventAction<float> m_VerticalListener;

        protected ScrollRect()
        {
        }

        public RectTransform content { get { return m_Content; } set { m_Content = value; } }
        public bool horizontal { get { return m_Horizontal; } set { m_Horizontal = value; } }
        public bool vertical { get { return m_Vertical; } set { m_Vertical = value; } }
        public MovementType movementType { get { return m_MovementType; } set { m_MovementType = value; } }
        public bool inertia { get { return m_Inertia; } set { m_Inertia = value; } }

        public float elasticity
        {
            get { return m_Elasticity; }
            set { if (!RejectNonFinite(value, "elasticity")) m_Elasticity = value; }
        }

        public float decelerationRate
        {
            get { return m_DecelerationRate; }
            set
            {
                if (RejectNonFinite(value, "decelerationRate"))
                    return;
                // A negative rate has no real power: the velocity would become NaN.
                if (value < 0f)
                {
                    Debug.LogError(string.Format(UITexts.ScrollRateNegative, this, "decelerationRate"), this);
                    return;
                }
                m_DecelerationRate = value;
            }
        }

        public float scrollSensitivity
        {
            get { return m_ScrollSensitivity; }
            set { if (!RejectNonFinite(value, "scrollSensitivity")) m_ScrollSensitivity = value; }
        }

        public RectTransform viewport
        {
            get { return m_Viewport; }
            set
            {
                m_Viewport = value;
                m_VisibleRect = null;
                MarkForLayoutAndRecache();
            }
        }

        public Scrollbar horizontalScrollbar
        {
            get { return m_HorizontalScrollbar; }
            set { ReplaceScrollbar(ref m_HorizontalScrollbar, value, horizontalListener); }
        }

        public Scrollbar verticalScrollbar
        {
            get { return m_VerticalScrollbar; }
            set { ReplaceScrollbar(ref m_VerticalScrollbar, value, verticalListener); }
        }

        // The view listens to the bar it holds, and only to that one.
        void ReplaceScrollbar(ref Scrollbar held, Scrollbar value, EventAction<float> listener)
        {
            if (held != null)
                held.amountChangedEvent.RemoveListener(listener);
            held = value;
            if (held != null)
                held.amountChangedEvent.AddListener(listener);
            MarkForLayoutAndRecache();
        }

        public ScrollbarVisibility horizontalScrollbarVisibility
        {
            get { return m_HorizontalScrollbarVisibility; }
            set
            {
                m_HorizontalScrollbarVisibility = value;
                MarkForLayoutAndRecache();
            }
        }

        public ScrollbarVisibility verticalScrollbarVisibility
        {
            get { return m_VerticalScrollbarVisibility; }
            set
            {
                m_VerticalScrollbarVisibility = value;
                MarkForLayoutAndRecache();
            }
        }

        public float horizontalScrollbarSpacing
        {
            get { return m_HorizontalScrollbarSpacing; }
            set
            {
                if (RejectNonFinite(value, "horizontalScrollbarSpacing"))
                    return;
                m_HorizontalScrollbarSpacing = value;
                MarkForLayout();
            }
        }

        public float verticalScrollbarSpacing
        {
            get { return m_VerticalScrollbarSpacing; }
            set
            {
                if (RejectNonFinite(value, "verticalScrollbarSpacing"))
                    return;
                m_VerticalScrollbarSpacing = value;
                MarkForLayout();
            }
        }

        public ScrollPositionEvent positionChangedEvent { get { return m_PositionChangedEvent; } set { m_PositionChangedEvent = value; } }

        // Units per second.
        public Vector2 Velocity
        {
            get { return m_Velocity; }
            set { if (!RejectNonFinite(value.x, "Velocity") && !RejectNonFinite(value.y, "Velocity")) m_Velocity = value; }
        }

        // The viewport, else the scroll view's own rect transform.
        public RectTransform VisibleRect
        {
            get
            {
                if (m_VisibleRect == null)
                    m_VisibleRect = m_Viewport;
                if (m_VisibleRect == null)
                    m_VisibleRect = (RectTransform)transform;
                return m_VisibleRect;
            }
        }

        RectTransform rectTransform
        {
            get
            {
                if (m_RectTransform == null)
                    m_RectTransform = GetComponent<RectTransform>();
                return m_RectTransform;
            }
        }

        EventAction<float> horizontalListener
        {
            get { return m_HorizontalListener ?? (m_HorizontalListener = SetHorizontalScrollFraction); }
        }

        EventAction<float> verticalListener
        {
            get { return m_VerticalListener ?? (m_VerticalListener = SetVerticalScrollFraction); }
        }

        // 0 shows the content's left (bottom) edge, 1 its right (top) edge.
        public Vector2 ScrollFraction
        {
            get { return new Vector2(HorizontalScrollFraction, VerticalScrollFraction); }
            set
            {
                SetScrollFraction(value.x, 0);
                SetScrollFraction(value.y, 1);
            }
        }

        public float HorizontalScrollFraction
        {
            get { return FractionOnAxis(0); }
            set { SetScrollFraction(value, 0); }
        }

        public float VerticalScrollFraction
        {
            get { return FractionOnAxis(1); }
            set { SetScrollFraction(value, 1); }
        }

        public void SetHorizontalScrollFraction(float value)
        {
            SetScrollFraction(value, 0);
        }

        public void SetVerticalScrollFraction(float value)
        {
            SetScrollFraction(value, 1);
        }

        // Content that fits reads 1 when the view's edge lies past the content's, else 0.
        float FractionOnAxis(int axis)
        {
            RefreshBounds();
            return FractionFromBounds(axis);
        }

        float FractionFromBounds(int axis)
        {
            float contentSize = m_ContentBounds.size[axis];
            float viewSize = m_ViewBounds.size[axis];
            if (contentSize <= viewSize || Mathf.Approximately(contentSize, viewSize))
                return m_ViewBounds.min[axis] > m_ContentBounds.min[axis] ? 1f : 0f;
            return (m_ViewBounds.min[axis] - m_ContentBounds.min[axis]) / (contentSize - viewSize);
        }

        // Moves of a hundredth of a unit or less are ignored, so a scrollbar echoing the position
        // does not nudge the content.
        protected virtual void SetScrollFraction(float value, int axis)
        {
            if (RejectNonFinite(value, axis == 0 ? "HorizontalScrollFraction" : "VerticalScrollFraction"))
                return;
            if (m_SyncingScrollbars || m_Content == null)
                return;
            FlushPendingLayout();
            RefreshBounds();
            float hidden = m_ContentBounds.size[axis] - m_ViewBounds.size[axis];
            float contentMinTarget = m_ViewBounds.min[axis] - value * hidden;
            Vector3 local = m_Content.localPosition;
            float newLocal = local[axis] + contentMinTarget - m_ContentBounds.min[axis];
            if (Mathf.Abs(local[axis] - newLocal) > 0.01f)
            {
                local[axis] = newLocal;
                m_Content.localPosition = local;
                m_Velocity[axis] = 0f;
                RefreshBounds();
            }
        }

        public void HaltMotion()
        {
            m_Velocity = Vector2.zero;
        }

        public override bool IsLive()
        {
            return base.IsLive() && m_Content != null;
        }

        bool RejectNonFinite(float value, string what)
        {
            if (!float.IsNaN(value) && !float.IsInfinity(value))
                return false;
            Debug.LogError(string.Format(UITexts.ControlValueNotANumber, this, what), this);
            return true;
        }

        protected void MarkForLayout()
        {
            if (IsLive())
                LayoutRebuildTask.RequestRebuild(rectTransform);
        }

        // The scroll view's own pre-layout step refreshes what it caches of its parts.
        protected void MarkForLayoutAndRecache()
        {
            if (!IsLive())
                return;
            CanvasRebuildRegistry.RegisterForLayoutRebuild(this);
            LayoutRebuildTask.RequestRebuild(rectTransform);
        }

        // Before the scroll view's first post-layout step since enabling, its bounds are not
        // known: the pending rebuilds run now (unless they are running already).
        protected void FlushPendingLayout()
        {
            if (!m_PostLayoutDone && !CanvasRebuildRegistry.IsRebuildingLayout())
                Canvas.ForceUpdateCanvases();
        }

        public virtual void Rebuild(RebuildPhase phase)
        {
            if (phase == RebuildPhase.BeforeLayout)
            {
                RefreshCachedParts();
            }
            else if (phase == RebuildPhase.AfterLayout)
            {
                RefreshBounds();
                SyncScrollbars(Vector2.zero);
                RememberPreviousState();
                m_PostLayoutDone = true;
            }
        }

        public virtual void OnLayoutRebuilt()
        {
        }

        public virtual void OnGraphicRebuilt()
        {
        }

        public virtual bool HasBeenDestroyed()
        {
            return IsNativeDestroyed();
        }

        // The viewport grows into a scrollbar's room only when the viewport and the scrollbars
        // are all children of the scroll view.
        void RefreshCachedParts()
        {
            m_HorizontalScrollbarRect = m_HorizontalScrollbar == null ? null : m_HorizontalScrollbar.transform as RectTransform;
            m_VerticalScrollbarRect = m_VerticalScrollbar == null ? null : m_VerticalScrollbar.transform as RectTransform;
            Transform own = transform;
            bool allChildren = VisibleRect.parent == own && (m_HorizontalScrollbarRect == null || m_HorizontalScrollbarRect.parent == own) &&
                (m_VerticalScrollbarRect == null || m_VerticalScrollbarRect.parent == own);
            m_HorizontalBarExpandsView = allChildren && m_HorizontalScrollbarRect != null &&
                m_HorizontalScrollbarVisibility == ScrollbarVisibility.AutoHideAndExpandViewport;
            m_VerticalBarExpandsView = allChildren && m_VerticalScrollbarRect != null &&
                m_VerticalScrollbarVisibility == ScrollbarVisibility.AutoHideAndExpandViewport;
            m_HorizontalBarHeight = m_HorizontalScrollbarRect == null ? 0f : m_HorizontalScrollbarRect.rect.height;
            m_VerticalBarWidth = m_VerticalScrollbarRect == null ? 0f : m_VerticalScrollbarRect.rect.width;
        }

        // The content's corners in the visible rect's space.
        Bounds MeasureContentBounds()
        {
            if (m_Content == null)
                return new Bounds();
            m_Content.GetWorldCorners(m_Corners);
            Matrix4x4 toView = VisibleRect.worldToLocalMatrix;
            var min = new Vector3(float.MaxValue, float.MaxValue, float.MaxValue);
            var max = new Vector3(float.MinValue, float.MinValue, float.MinValue);
            for (int i = 0; i < 4; i++)
            {
                Vector3 corner = toView.MultiplyPoint3x4(m_Corners[i]);
                min = Vector3.Min(corner, min);
                max = Vector3.Max(corner, max);
            }
            var bounds = new Bounds();
            bounds.SetMinMax(min, max);
            return bounds;
        }

        // Content smaller than the view counts as filling it, placed by its pivot.
        static void PadBoundsToView(Bounds viewBounds, Vector2 contentPivot, ref Vector3 contentSize, ref Vector3 contentPosition)
        {
            Vector3 excess = viewBounds.size - contentSize;
            if (excess.x > 0f)
            {
                contentPosition.x -= excess.x * (contentPivot.x - 0.5f);
                contentSize.x = viewBounds.size.x;
            }
            if (excess.y > 0f)
            {
                contentPosition.y -= excess.y * (contentPivot.y - 0.5f);
                contentSize.y = viewBounds.size.y;
            }
        }

        Bounds MeasureViewBounds()
        {
            Rect visible = VisibleRect.rect;
            return new Bounds(visible.center, visible.size);
        }

        protected void RefreshBounds()
        {
            m_ViewBounds = MeasureViewBounds();
            m_ContentBounds = MeasureContentBounds();
            if (m_Content == null)
                return;
            Vector3 size = m_ContentBounds.size;
            Vector3 center = m_ContentBounds.center;
            PadBoundsToView(m_ViewBounds, m_Content.pivot, ref size, ref center);
            m_ContentBounds.size = size;
            m_ContentBounds.center = center;
        }

        void RememberPreviousState()
        {
            m_PreviousPosition = m_Content == null ? Vector2.zero : m_Content.anchoredPosition;
            m_PreviousViewBounds = m_ViewBounds;
            m_PreviousContentBounds = m_ContentBounds;
        }

        // Outside play mode the scrollbars always count as needed, so auto-hidden ones stay shown.
        bool horizontalScrollingNeeded
        {
            get { return !Application.isPlaying || m_ContentBounds.size.x > m_ViewBounds.size.x + 0.01f; }
        }

        bool verticalScrollingNeeded
        {
            get { return !Application.isPlaying || m_ContentBounds.size.y > m_ViewBounds.size.y + 0.01f; }
        }

        // Each knob covers the share of the content in view (less what lies past the edge).
        void SyncScrollbars(Vector2 offset)
        {
            m_SyncingScrollbars = true;
            try
            {
                if (m_HorizontalScrollbar != null)
                {
                    float contentWidth = m_ContentBounds.size.x;
                    m_HorizontalScrollbar.knobSize = contentWidth > 0f ? Mathf.Clamp01((m_ViewBounds.size.x - Mathf.Abs(offset.x)) / contentWidth) : 1f;
                    m_HorizontalScrollbar.SetAmount(HorizontalScrollFraction, true);
                }
                if (m_VerticalScrollbar != null)
                {
                    float contentHeight = m_ContentBounds.size.y;
                    m_VerticalScrollbar.knobSize = contentHeight > 0f ? Mathf.Clamp01((m_ViewBounds.size.y - Mathf.Abs(offset.y)) / contentHeight) : 1f;
                    m_VerticalScrollbar.SetAmount(VerticalScrollFraction, true);
                }
            }
            finally
            {
                m_SyncingScrollbars = false;
            }
        }

        void ApplyScrollbarVisibility()
        {
            ApplyVisibility(m_VerticalScrollbar, m_VerticalScrollbarVisibility, m_Vertical, verticalScrollingNeeded);
            ApplyVisibility(m_HorizontalScrollbar, m_HorizontalScrollbarVisibility, m_Horizontal, horizontalScrollingNeeded);
        }

        static void ApplyVisibility(Scrollbar scrollbar, ScrollbarVisibility visibility, bool axisEnabled, bool needed)
        {
            if (scrollbar == null)
                return;
            bool shown = visibility == ScrollbarVisibility.Permanent ? axisEnabled : needed;
            if (scrollbar.gameObject.activeSelf != shown)
                scrollbar.gameObject.SetActive(shown);
        }

        // The scroll view never sways its parent's layout.
        public virtual void CalculateHorizontalInput() {}
        public virtual void CalculateVerticalInput() {}
        public virtual float MinimumWidth { get { return -1f; } }
        public virtual float PreferredWidth { get { return -1f; } }
        public virtual float FlexibleWidth { get { return -1f; } }
        public virtual float MinimumHeight { get { return -1f; } }
        public virtual float PreferredHeight { get { return -1f; } }
        public virtual float FlexibleHeight { get { return -1f; } }
        public virtual int LayoutPriority { get { return -1; } }

        void MeasureBothBounds()
        {
            m_ViewBounds = MeasureViewBounds();
            m_ContentBounds = MeasureContentBounds();
        }

        // Widths first: the viewport fills the scroll view, less the room of a vertical scrollbar
        // that is needed; the content is laid out again for each width it gets.
        public virtual void ApplyHorizontalLayout()
        {
            m_Tracker.Clear();
            RectTransform visible = VisibleRect;
            if (m_HorizontalBarExpandsView || m_VerticalBarExpandsView)
            {
                m_Tracker.Add(this, visible, DrivenTransformProperties.Anchors | DrivenTransformProperties.SizeDelta |
                    DrivenTransformProperties.AnchoredPosition);
                visible.anchorMin = Vector2.zero;
                visible.anchorMax = Vector2.one;
                visible.sizeDelta = Vector2.zero;
                visible.anchoredPosition = Vector2.zero;
                LayoutRebuildTask.RebuildNow(m_Content);
                MeasureBothBounds();
            }
            if (m_VerticalBarExpandsView && verticalScrollingNeeded)
            {
                visible.sizeDelta = new Vector2(-(m_VerticalBarWidth + m_VerticalScrollbarSpacing), visible.sizeDelta.y);
                LayoutRebuildTask.RebuildNow(m_Content);
                MeasureBothBounds();
            }
            if (m_HorizontalBarExpandsView && horizontalScrollingNeeded)
            {
                visible.sizeDelta = new Vector2(visible.sizeDelta.x, -(m_HorizontalBarHeight + m_HorizontalScrollbarSpacing));
                MeasureBothBounds();
            }
            // The horizontal bar's room may have made vertical scrolling needed after all.
            if (m_VerticalBarExpandsView && verticalScrollingNeeded && visible.sizeDelta.x == 0f && visible.sizeDelta.y < 0f)
                visible.sizeDelta = new Vector2(-(m_VerticalBarWidth + m_VerticalScrollbarSpacing), visible.sizeDelta.y);
        }

        public virtual void ApplyVerticalLayout()
        {
            LayOutScrollbars();
            MeasureBothBounds();
        }

        // A scrollbar beside an expanding viewport spans the scroll view, less the other bar's
        // room while that one is needed.
        void LayOutScrollbars()
        {
            if (m_VerticalBarExpandsView && m_HorizontalScrollbar != null)
            {
                m_Tracker.Add(this, m_HorizontalScrollbarRect, DrivenTransformProperties.AnchorMinX | DrivenTransformProperties.AnchorMaxX |
                    DrivenTransformProperties.SizeDeltaX | DrivenTransformProperties.AnchoredPositionX);
                m_HorizontalScrollbarRect.anchorMin = new Vector2(0f, m_HorizontalScrollbarRect.anchorMin.y);
                m_HorizontalScrollbarRect.anchorMax = new Vector2(1f, m_HorizontalScrollbarRect.anchorMax.y);
                m_HorizontalScrollbarRect.anchoredPosition = new Vector2(0f, m_HorizontalScrollbarRect.anchoredPosition.y);
                float width = verticalScrollingNeeded ? -(m_VerticalBarWidth + m_VerticalScrollbarSpacing) : 0f;
                m_HorizontalScrollbarRect.sizeDelta = new Vector2(width, m_HorizontalScrollbarRect.sizeDelta.y);
            }
            if (m_HorizontalBarExpandsView && m_VerticalScrollbar != null)
            {
                m_Tracker.Add(this, m_VerticalScrollbarRect, DrivenTransformProperties.AnchorMinY | DrivenTransformProperties.AnchorMaxY |
                    DrivenTransformProperties.SizeDeltaY | DrivenTransformProperties.AnchoredPositionY);
                m_VerticalScrollbarRect.anchorMin = new Vector2(m_VerticalScrollbarRect.anchorMin.x, 0f);
                m_VerticalScrollbarRect.anchorMax = new Vector2(m_VerticalScrollbarRect.anchorMax.x, 1f);
                m_VerticalScrollbarRect.anchoredPosition = new Vector2(m_VerticalScrollbarRect.anchoredPosition.x, 0f);
                float height = horizontalScrollingNeeded ? -(m_HorizontalBarHeight + m_HorizontalScrollbarSpacing) : 0f;
                m_VerticalScrollbarRect.sizeDelta = new Vector2(m_VerticalScrollbarRect.sizeDelta.x, height);
            }
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            if (m_HorizontalScrollbar != null)
                m_HorizontalScrollbar.amountChangedEvent.AddListener(horizontalListener);
            if (m_VerticalScrollbar != null)
                m_VerticalScrollbar.amountChangedEvent.AddListener(verticalListener);
            CanvasRebuildRegistry.RegisterForLayoutRebuild(this);
            MarkForLayout();
        }

        protected override void OnDisable()
        {
            CanvasRebuildRegistry.UnregisterFromRebuild(this);
            if (m_HorizontalScrollbar != null)
                m_HorizontalScrollbar.amountChangedEvent.RemoveListener(horizontalListener);
            if (m_VerticalScrollbar != null)
                m_VerticalScrollbar.amountChangedEvent.RemoveListener(verticalListener);
            m_Scrolling = false;
            m_PostLayoutDone = false;
            m_Tracker.Clear();
            m_Velocity = Vector2.zero;
            LayoutRebuildTask.RequestRebuild(rectTransform);
            base.OnDisable();
        }

        protected override void OnRectTransformDimensionsChange()
        {
            MarkForLayout();
        }
    }
}
