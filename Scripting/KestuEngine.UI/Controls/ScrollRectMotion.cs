namespace KestuEngine.UI
{
    // The scroll view's input and motion: a left-button drag moves the content directly (with a
    // rubber band past the edges when elastic, stopping at them when clamped), the wheel moves it
    // by its delta, and each frame the content glides on with its velocity decaying by the
    // deceleration rate per second, or springs back inside the view.
    public partial class ScrollRect
    {
        const float kElasticStretch = 0.55f;
        // Below this speed (units per second) an axis stops.
        const float kRestingSpeed = 1f;

        // How far the content, moved by delta, must move back to respect the view: the left edge
        // decides horizontally and the top edge vertically when both overrun.
        protected Vector2 ComputeOverrun(Vector2 delta)
        {
            Vector2 offset = Vector2.zero;
            if (m_MovementType == MovementType.Unrestricted)
                return offset;
            Vector2 min = m_ContentBounds.min;
            Vector2 max = m_ContentBounds.max;
            Vector2 viewMin = m_ViewBounds.min;
            Vector2 viewMax = m_ViewBounds.max;
            if (m_Horizontal)
            {
                min.x += delta.x;
                max.x += delta.x;
                if (min.x > viewMin.x)
                    offset.x = viewMin.x - min.x;
                else if (max.x < viewMax.x)
                    offset.x = viewMax.x - max.x;
            }
            if (m_Vertical)
            {
                min.y += delta.y;
                max.y += delta.y;
                if (max.y < viewMax.y)
                    offset.y = viewMax.y - max.y;
                else if (min.y > viewMin.y)
                    offset.y = viewMin.y - min.y;
            }
            return offset;
        }

        // The rubber band: how far past its edge content stretched by overStretch shows, nearing
        // the view's size as the stretch grows. A collapsed view stretches nothing.
        static float ElasticDistance(float overStretch, float viewSize)
        {
            if (!(viewSize > 0f))
                return 0f;
            float sign = overStretch < 0f ? -1f : 1f;
            return (1f - 1f / (Mathf.Abs(overStretch) * kElasticStretch / viewSize + 1f)) * viewSize * sign;
        }

        // The event system's drag and scroll receivers reach the scroll view's own handlers.
        void DragPrepareReceiver.HandleDragPrepare(PointerEventArgs args) { OnPotentialDragStart(args); }
        void DragBeginReceiver.HandleDragBegin(PointerEventArgs args) { OnDragBegin(args); }
        void DragReceiver.HandleDrag(PointerEventArgs args) { OnDragMove(args); }
        void DragEndReceiver.HandleDragEnd(PointerEventArgs args) { OnDragEnd(args); }
        void ScrollReceiver.HandleScroll(PointerEventArgs args) { OnScrollWheel(args); }

        public virtual void OnPotentialDragStart(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left)
                return;
            m_Velocity = Vector2.zero;
        }

        public virtual void OnDragBegin(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left || !IsLive())
                return;
            RefreshBounds();
            m_DragStartCursor = Vector2.zero;
            Vector2 cursor;
            if (RectTransformUtility.ScreenPointToLocalPointInRectangle(VisibleRect, args.pointerPosition, args.pressRaycastCamera, out cursor))
                m_DragStartCursor = cursor;
            m_DragStartContentPosition = m_Content.anchoredPosition;
            m_Dragging = true;
        }

        public virtual void OnDragEnd(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left)
                return;
            m_Dragging = false;
        }

        public virtual void OnDragMove(PointerEventArgs args)
        {
            if (args.pointerButton != PointerButton.Left || !IsLive())
                return;
            Vector2 cursor;
            if (!RectTransformUtility.ScreenPointToLocalPointInRectangle(VisibleRect, args.pointerPosition, args.pressRaycastCamera, out cursor))
                return;
            RefreshBounds();
            Vector2 position = m_DragStartContentPosition + (cursor - m_DragStartCursor);
            Vector2 offset = ComputeOverrun(position - m_Content.anchoredPosition);
            position += offset;
            if (m_MovementType == MovementType.Elastic)
            {
                if (offset.x != 0f)
                    position.x -= ElasticDistance(offset.x, m_ViewBounds.size.x);
                if (offset.y != 0f)
                    position.y -= ElasticDistance(offset.y, m_ViewBounds.size.y);
            }
            MoveContentTo(position);
        }

        // A view that moves on one axis only takes the other wheel axis when it is the larger.
        public virtual void OnScrollWheel(PointerEventArgs args)
        {
            if (!IsLive())
                return;
            FlushPendingLayout();
            RefreshBounds();
            Vector2 delta = args.scrollAmount;
            delta.y *= -1f;
            if (m_Vertical && !m_Horizontal)
            {
                if (Mathf.Abs(delta.x) > Mathf.Abs(delta.y))
                    delta.y = delta.x;
                delta.x = 0f;
            }
            if (m_Horizontal && !m_Vertical)
            {
                if (Mathf.Abs(delta.y) > Mathf.Abs(delta.x))
                    delta.x = delta.y;
                delta.y = 0f;
            }
            if (args.HasScroll())
                m_Scrolling = true;
            Vector2 anchored = m_Content.anchoredPosition;
            Vector2 position = anchored + delta * m_ScrollSensitivity;
            if (m_MovementType == MovementType.Clamped)
                position += ComputeOverrun(position - anchored);
            MoveContentTo(position);
            RefreshBounds();
        }

        // Every move of the content goes through here; a locked axis keeps its place.
        protected virtual void MoveContentTo(Vector2 position)
        {
            Vector2 anchored = m_Content.anchoredPosition;
            if (!m_Horizontal)
                position.x = anchored.x;
            if (!m_Vertical)
                position.y = anchored.y;
            if (position != anchored)
            {
                m_Content.anchoredPosition = position;
                RefreshBounds();
            }
        }

        protected virtual void LateUpdate()
        {
            if (m_Content == null)
                return;
            FlushPendingLayout();
            RefreshBounds();
            float deltaTime = Time.unscaledDeltaTime;
            Vector2 offset = ComputeOverrun(Vector2.zero);
            if (!m_Dragging && (offset != Vector2.zero || m_Velocity != Vector2.zero))
            {
                Vector2 anchored = m_Content.anchoredPosition;
                Vector2 position = anchored;
                for (int axis = 0; axis < 2; axis++)
                {
                    if (m_MovementType == MovementType.Elastic && offset[axis] != 0f)
                    {
                        // Scrolling against the edge springs back three times slower.
                        float speed = m_Velocity[axis];
                        float smoothTime = m_Scrolling ? m_Elasticity * 3f : m_Elasticity;
                        position[axis] = Mathf.SmoothDamp(anchored[axis], anchored[axis] + offset[axis], ref speed, smoothTime,
                            float.PositiveInfinity, deltaTime);
                        if (Mathf.Abs(speed) < kRestingSpeed)
                            speed = 0f;
                        m_Velocity[axis] = speed;
                    }
                    else if (m_Inertia)
                    {
                        float speed = m_Velocity[axis] * Mathf.Pow(m_DecelerationRate, deltaTime);
                        if (Mathf.Abs(speed) < kRestingSpeed)
                            speed = 0f;
                        m_Velocity[axis] = speed;
                        position[axis] += speed * deltaTime;
                    }
                    else
                    {
                        m_Velocity[axis] = 0f;
                    }
                }
                if (m_MovementType == MovementType.Clamped)
                    position += ComputeOverrun(position - anchored);
                MoveContentTo(position);
            }

            // A frame of no time (the first one, or time standing still) gives no velocity.
            if (m_Dragging && m_Inertia && deltaTime > 0f)
            {
                Vector2 dragVelocity = (m_Content.anchoredPosition - m_PreviousPosition) / deltaTime;
                float blend = Mathf.Clamp01(deltaTime * 10f);
                m_Velocity = m_Velocity + (dragVelocity - m_Velocity) * blend;
            }

            if (m_ViewBounds != m_PreviousViewBounds || m_ContentBounds != m_PreviousContentBounds || m_Content.anchoredPosition != m_PreviousPosition)
            {
                SyncScrollbars(offset);
                UISystemProfilerApi.AddMarker(UITexts.ScrollRectValueMarker, this);
                // Without scrollbars (whose other listeners might move the content) the bounds are
                // still those of this frame's move.
                bool fresh = m_HorizontalScrollbar == null && m_VerticalScrollbar == null;
                m_PositionChangedEvent.Invoke(fresh ? new Vector2(FractionFromBounds(0), FractionFromBounds(1)) : ScrollFraction);
                RememberPreviousState();
            }

            ApplyScrollbarVisibility();
            m_Scrolling = false;
        }
    }
}
