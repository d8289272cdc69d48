namespace KestuEngine.UI
{
    // Pressing, releasing, clicking and dropping: shared by the standalone and the touch module.
    public abstract partial class UIPointerModule
    {
        const float kClickInterval = 0.3f;
        const int kIndirectTouch = 1;

        // The latest pressed or released pointer, kept only to end its drag on focus loss.
        protected PointerEventArgs m_LastPointerArgs;

        // A mouse button's press and release of this frame (both, when it went down and up).
        protected void ProcessMouseButton(MouseButtonFrame frame)
        {
            PointerEventArgs args = frame.buttonArgs;
            GameObject hit = args.pointerCurrentRaycast.gameObject;
            if (frame.PressedThisFrame())
                Press(args, hit, false);
            if (frame.ReleasedThisFrame())
                Release(args, hit, false);
        }

        // A touch's press and release: a touched object hears its enter events before the press,
        // and a lifted finger leaves what it entered.
        protected void ProcessTouchPressRelease(PointerEventArgs args, bool pressed, bool released)
        {
            GameObject hit = args.pointerCurrentRaycast.gameObject;
            if (pressed)
                Press(args, hit, true);
            if (released)
                Release(args, hit, true);
        }

        void Press(PointerEventArgs args, GameObject hit, bool touch)
        {
            args.clickEligible = true;
            args.positionDelta = Vector2.zero;
            args.isDragging = false;
            args.applyDragThreshold = true;
            args.pressScreenPosition = args.pointerPosition;
            args.pointerPressRaycast = args.pointerCurrentRaycast;
            DeselectIfElsewhere(hit, args);
            if (touch && args.enterTarget != hit)
            {
                UpdateHover(args, hit);
                args.enterTarget = hit;
            }
            GameObject newPress = ExecuteEvents.ExecuteHierarchy(hit, args, ExecuteEvents.PointerPress);
            if (newPress == null)
                newPress = ExecuteEvents.GetEventHandler<PointerClickReceiver>(hit);
            float now = Time.unscaledTime;
            if (newPress == args.lastPressTarget)
            {
                args.consecutiveClicks = now - args.lastClickTime < kClickInterval ? args.consecutiveClicks + 1 : 1;
                args.lastClickTime = now;
            }
            else
            {
                args.consecutiveClicks = 1;
            }
            args.pressTarget = newPress;
            args.rawPressTarget = hit;
            args.lastClickTime = now;
            args.dragTarget = ExecuteEvents.GetEventHandler<DragReceiver>(hit);
            if (args.dragTarget != null)
                ExecuteEvents.Execute(args.dragTarget, args, ExecuteEvents.DragPrepare);
            m_LastPointerArgs = args;
        }

        void Release(PointerEventArgs args, GameObject hit, bool touch)
        {
            ExecuteEvents.Execute(args.pressTarget, args, ExecuteEvents.PointerRelease);
            GameObject clickReceiver = ExecuteEvents.GetEventHandler<PointerClickReceiver>(hit);
            if (args.pressTarget == clickReceiver && args.clickEligible)
                ExecuteEvents.Execute(args.pressTarget, args, ExecuteEvents.PointerClick);
            else if (args.dragTarget != null && args.isDragging)
                ExecuteEvents.ExecuteHierarchy(hit, args, ExecuteEvents.Drop);
            args.clickEligible = false;
            args.pressTarget = null;
            args.rawPressTarget = null;
            if (args.dragTarget != null && args.isDragging)
                ExecuteEvents.Execute(args.dragTarget, args, ExecuteEvents.DragEnd);
            args.isDragging = false;
            args.dragTarget = null;
            if (touch)
            {
                ExecuteEvents.ExecuteHierarchy(args.enterTarget, args, ExecuteEvents.PointerExit);
                args.enterTarget = null;
            }
            else if (hit != args.enterTarget)
            {
                UpdateHover(args, null);
                UpdateHover(args, hit);
            }
            m_LastPointerArgs = args;
        }

        // Every direct touch of the frame, the count read again at each step (a source may change
        // it). True when there were touches.
        protected bool ProcessTouches()
        {
            UIInputSource source = inputSource;
            for (int i = 0; i < source.touchCount; i++)
            {
                Touch touch = source.GetTouch(i);
                if (touch.type == kIndirectTouch)
                    continue;
                bool pressed;
                bool released;
                PointerEventArgs args = ReadTouch(touch, out pressed, out released);
                ProcessTouchPressRelease(args, pressed, released);
                if (!released)
                {
                    ProcessHover(args);
                    ProcessDragMotion(args);
                }
                else
                {
                    ForgetPointer(args);
                }
            }
            return source.touchCount > 0;
        }

        // Focus lost: a running drag ends and the latest pointer is forgotten.
        protected void EndDragOfLastPointer()
        {
            if (m_LastPointerArgs != null && m_LastPointerArgs.dragTarget != null && m_LastPointerArgs.isDragging)
                ExecuteEvents.Execute(m_LastPointerArgs.dragTarget, m_LastPointerArgs, ExecuteEvents.DragEnd);
            m_LastPointerArgs = null;
        }
    }
}
