namespace KestuEngine
{
    // What a slider keeps between events: where the drag took hold and the value it held then.
    internal class SliderState
    {
        public float grabOffset;
        public float grabValue;
        public bool isDragging;
    }

    // One slider or scroll-bar thumb for one event: draws track and thumb on Repaint, starts a drag
    // (on the thumb) or a page step (on the track) on MouseDown, follows the mouse while dragging,
    // repeats page steps while held on the track, and answers the new value.
    internal struct SliderController
    {
        // A thumb smaller than this still catches clicks in a box this big centred on it.
        const float kMinimumHitExtent = 12f;
        const double kFirstRepeatMilliseconds = 250;
        const double kRepeatMilliseconds = 30;

        readonly Rect position;
        readonly float entryValue;
        readonly float size;
        readonly float start;
        readonly float end;
        readonly GUIStyle slider;
        readonly GUIStyle thumb;
        readonly bool horizontal;
        readonly int id;

        public SliderController(Rect position, float value, float size, float start, float end, GUIStyle slider, GUIStyle thumb,
            bool horizontal, int id)
        {
            this.position = position;
            entryValue = value;
            this.size = size;
            this.start = start;
            this.end = end;
            this.slider = slider;
            this.thumb = thumb;
            this.horizontal = horizontal;
            this.id = id;
        }

        public float Handle()
        {
            if (slider == null || thumb == null)
                return entryValue;
            switch (CurrentEvent.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    return OnMouseDown();
                case EventType.MouseDrag:
                    return OnMouseDrag();
                case EventType.MouseUp:
                    return OnMouseUp();
                case EventType.Repaint:
                    return OnRepaint();
            }
            return entryValue;
        }

        static Event CurrentEvent { get { return Event.current; } }

        float OnMouseDown()
        {
            Event e = CurrentEvent;
            if (!position.Contains(e.mousePosition) || start == end)
                return entryValue;
            GUI.scrollTroughSide = 0;
            GUIUtility.hotControl = id;
            e.Use();
            if (HitRect().Contains(e.mousePosition))
            {
                StartDragging(Clamp(entryValue));
                return entryValue;
            }
            GUI.changed = true;
            if (SupportsPageMovements())
            {
                State().isDragging = false;
                GUI.nextScrollStepTime = GUI.PageStepClock() + kFirstRepeatMilliseconds;
                GUI.scrollTroughSide = CurrentScrollTroughSide();
                return PageMovementValue();
            }
            float v = ValueForCurrentMousePosition();
            StartDragging(v);
            return Clamp(v);
        }

        float OnMouseDrag()
        {
            if (GUIUtility.hotControl != id)
                return entryValue;
            SliderState state = State();
            if (!state.isDragging)
                return entryValue;
            GUI.changed = true;
            CurrentEvent.Use();
            return Clamp(state.grabValue + (MousePosition() - state.grabOffset) / PixelsPerValue());
        }

        float OnMouseUp()
        {
            if (GUIUtility.hotControl == id)
            {
                CurrentEvent.Use();
                GUIUtility.hotControl = 0;
            }
            return entryValue;
        }

        float OnRepaint()
        {
            Event e = CurrentEvent;
            slider.Draw(position, GUIContent.none, id);
            if (start != end && entryValue >= MinValue() && entryValue <= MaxValue())
                thumb.Draw(ThumbRect(), GUIContent.none, id);
            if (GUIUtility.hotControl != id || !position.Contains(e.mousePosition) || start == end)
                return entryValue;
            if (ThumbRect().Contains(e.mousePosition))
            {
                if (GUI.scrollTroughSide != 0)
                    GUIUtility.hotControl = 0;
                return entryValue;
            }
            GUI.InternalRepaintEditorWindow();
            double now = GUI.PageStepClock();
            if (now < GUI.nextScrollStepTime || CurrentScrollTroughSide() != GUI.scrollTroughSide)
                return entryValue;
            GUI.nextScrollStepTime = now + kRepeatMilliseconds;
            if (SupportsPageMovements())
            {
                State().isDragging = false;
                GUI.changed = true;
                return PageMovementValue();
            }
            return Clamp(entryValue);
        }

        SliderState State()
        {
            return (SliderState)GUIUtility.StateForControl(typeof(SliderState), id);
        }

        void StartDragging(float value)
        {
            SliderState state = State();
            state.grabOffset = MousePosition();
            state.grabValue = value;
            state.isDragging = true;
        }

        bool SupportsPageMovements()
        {
            return size != 0 && GUI.usePageScrollbars;
        }

        float PageMovementValue()
        {
            float delta = size * 0.9f;
            if (start > end)
                delta = -delta;
            Rect thumbRect = ThumbRect();
            float farEdge = horizontal ? thumbRect.xMax - position.x : thumbRect.yMax - position.y;
            return Clamp(MousePosition() > farEdge ? entryValue + delta : entryValue - delta);
        }

        // +1 with the mouse past the thumb's near edge, else -1.
        int CurrentScrollTroughSide()
        {
            Vector2 mouse = CurrentEvent.mousePosition;
            Rect thumbRect = ThumbRect();
            float m = horizontal ? mouse.x : mouse.y;
            float edge = horizontal ? thumbRect.x : thumbRect.y;
            return m > edge ? 1 : -1;
        }

        float ValueForCurrentMousePosition()
        {
            Rect thumbRect = ThumbRect();
            float extent = horizontal ? thumbRect.width : thumbRect.height;
            return (MousePosition() - extent * 0.5f) / PixelsPerValue() + start - size * 0.5f;
        }

        float ThumbSize()
        {
            if (horizontal)
                return thumb.fixedWidth != 0 ? thumb.fixedWidth : thumb.padding.horizontal;
            return thumb.fixedHeight != 0 ? thumb.fixedHeight : thumb.padding.vertical;
        }

        float PixelsPerValue()
        {
            if (horizontal)
                return (position.width - slider.padding.horizontal - ThumbSize()) / (end - start);
            return (position.height - slider.padding.vertical - ThumbSize()) / (end - start);
        }

        float MinValue()
        {
            return Mathf.Min(start, end);
        }

        float MaxValue()
        {
            return Mathf.Max(start, end) - size;
        }

        float Clamp(float value)
        {
            return Mathf.Clamp(value, MinValue(), MaxValue());
        }

        float MousePosition()
        {
            Vector2 mouse = CurrentEvent.mousePosition;
            return horizontal ? mouse.x - position.x : mouse.y - position.y;
        }

        Rect HitRect()
        {
            Rect r = ThumbRect();
            float growX = Mathf.Max(0f, kMinimumHitExtent - r.width) * 0.5f;
            float growY = Mathf.Max(0f, kMinimumHitExtent - r.height) * 0.5f;
            return new Rect(r.x - growX, r.y - growY, r.width + 2 * growX, r.height + 2 * growY);
        }

        // Along the axis from the clamped value (a reversed range counts from the thumb's far end);
        // across it the track inside the slider's padding.
        Rect ThumbRect()
        {
            float ppv = PixelsPerValue();
            float thumbSize = ThumbSize();
            float c = Clamp(entryValue);
            RectOffset pad = slider.padding;
            float along = start < end ? ppv * (c - start) : ppv * (c + size - start);
            float extent = start < end ? ppv * size + thumbSize : thumbSize - ppv * size;
            if (horizontal)
                return new Rect(along + position.x + pad.left, position.y + pad.top, extent, position.height - pad.vertical);
            return new Rect(position.x + pad.left, along + position.y + pad.top, position.width - pad.horizontal, extent);
        }
    }
}
