using System;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // The module a scene normally uses: each frame the selection tick, keyboard and gamepad
    // navigation with key repeat, submit and cancel to the selection; then every touch, and the
    // mouse in a frame without touches.
    [AddComponentMenu("Event/Standalone Input Module")]
    public class StandaloneInputModule : UIPointerModule
    {
        const float kMoveDeadZone = 0.6f;
        const int kFirstDesktopFamily = 1;
        const int kLastDesktopFamily = 3;

        float m_PreviousActionTime;
        Vector2 m_LastMoveVector;
        int m_ConsecutiveMoveCount;
        Vector2 m_LastMousePosition;
        Vector2 m_MousePosition;
        GameObject m_MouseHoverObject;

        [SerializeField]
        string m_HorizontalAxisName = "Horizontal";
        [SerializeField]
        string m_VerticalAxisName = "Vertical";
        [SerializeField]
        string m_SubmitButtonName = "Submit";
        [SerializeField]
        string m_CancelButtonName = "Cancel";
        [SerializeField]
        float m_ActionsPerSecond = 10f;
        [SerializeField]
        float m_RepeatDelaySeconds = 0.5f;
        [SerializeField] [FormerlySerializedAs("m_AllowActivationOnMobileDevice")]
        bool m_ForceModuleActive;

        protected StandaloneInputModule()
        {
        }

        [Obsolete("Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.", false)]
        public enum InputMode
        {
            Mouse = 0,
            Buttons = 1,
        }

        [Obsolete("Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.", false)]
        public InputMode inputMode
        {
            get { return InputMode.Mouse; }
        }

        [Obsolete("allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (KestuUpgradable) -> forceModuleActive")]
        public bool allowActivationOnMobileDevice
        {
            get { return m_ForceModuleActive; }
            set { m_ForceModuleActive = value; }
        }

        public bool forceModuleActive
        {
            get { return m_ForceModuleActive; }
            set { m_ForceModuleActive = value; }
        }

        public float actionsPerSecond
        {
            get { return m_ActionsPerSecond; }
            set { m_ActionsPerSecond = value; }
        }

        public float repeatDelaySeconds
        {
            get { return m_RepeatDelaySeconds; }
            set { m_RepeatDelaySeconds = value; }
        }

        public string horizontalAxisName
        {
            get { return m_HorizontalAxisName; }
            set { m_HorizontalAxisName = value; }
        }

        public string verticalAxisName
        {
            get { return m_VerticalAxisName; }
            set { m_VerticalAxisName = value; }
        }

        public string submitButtonName
        {
            get { return m_SubmitButtonName; }
            set { m_SubmitButtonName = value; }
        }

        public string cancelButtonName
        {
            get { return m_CancelButtonName; }
            set { m_CancelButtonName = value; }
        }

        // What the left mouse pointer is over this frame.
        public GameObject mouseHoverObject
        {
            get { return m_MouseHoverObject; }
        }

        [Obsolete("This method is no longer checked, overriding it with return true does nothing!")]
        protected virtual bool ShouldAutoSelect()
        {
            return false;
        }

        // Desktop families lose input with the application's focus.
        static bool IgnoresInputWithoutFocus()
        {
            int family = SystemInfo.operatingSystemFamily;
            return family >= kFirstDesktopFamily && family <= kLastDesktopFamily;
        }

        bool Unfocused()
        {
            return !owningSystem.hasFocus && IgnoresInputWithoutFocus();
        }

        public override void Tick()
        {
            if (Unfocused())
            {
                EndDragOfLastPointer();
                return;
            }
            m_LastMousePosition = m_MousePosition;
            m_MousePosition = inputSource.mousePosition;
        }

        public override bool IsSupported()
        {
            UIInputSource source = inputSource;
            return m_ForceModuleActive || source.mousePresent || source.touchSupported;
        }

        public override bool WantsActivation()
        {
            if (!base.WantsActivation())
                return false;
            UIInputSource source = inputSource;
            return m_ForceModuleActive || source.GetButtonDown(m_SubmitButtonName) || source.GetButtonDown(m_CancelButtonName) ||
                !Mathf.Approximately(source.GetAxisRaw(m_HorizontalAxisName), 0f) || !Mathf.Approximately(source.GetAxisRaw(m_VerticalAxisName), 0f) ||
                (m_MousePosition - m_LastMousePosition).sqrMagnitude > 0f || source.GetMouseButtonDown(0) || source.touchCount > 0;
        }

        public override void Activate()
        {
            if (Unfocused())
                return;
            base.Activate();
            m_MousePosition = inputSource.mousePosition;
            m_LastMousePosition = m_MousePosition;
            GameObject toSelect = owningSystem.selectedObject;
            if (toSelect == null)
                toSelect = owningSystem.initialSelection;
            owningSystem.SetSelection(toSelect, MakeEventArgs());
        }

        public override void Deactivate()
        {
            base.Deactivate();
            ClearAll();
        }

        public override void ProcessFrame()
        {
            if (Unfocused())
                return;
            bool used = SendSelectionTick();
            if (owningSystem.sendsNavigation)
            {
                if (!used)
                    used = SendNavigationMove();
                if (!used)
                    SendSubmitAndCancel();
            }
            if (!ProcessTouches() && inputSource.mousePresent)
                ProcessMouse(0);
        }

        protected bool SendSelectionTick()
        {
            if (owningSystem.selectedObject == null)
                return false;
            UIEventArgs args = MakeEventArgs();
            ExecuteEvents.Execute(owningSystem.selectedObject, args, ExecuteEvents.SelectionTick);
            return args.IsConsumed();
        }

        // The axes, a fresh press of an axis button making its direction whole.
        Vector2 ReadMoveVector()
        {
            UIInputSource source = inputSource;
            var move = new Vector2(source.GetAxisRaw(m_HorizontalAxisName), source.GetAxisRaw(m_VerticalAxisName));
            if (source.GetButtonDown(m_HorizontalAxisName))
            {
                if (move.x < 0f)
                    move.x = -1f;
                if (move.x > 0f)
                    move.x = 1f;
            }
            if (source.GetButtonDown(m_VerticalAxisName))
            {
                if (move.y < 0f)
                    move.y = -1f;
                if (move.y > 0f)
                    move.y = 1f;
            }
            return move;
        }

        // One move on a fresh press or a turn, the second after the repeat delay, then one every
        // 1 / actionsPerSecond while held.
        protected bool SendNavigationMove()
        {
            float now = Time.unscaledTime;
            Vector2 move = ReadMoveVector();
            if (Mathf.Approximately(move.x, 0f) && Mathf.Approximately(move.y, 0f))
            {
                m_ConsecutiveMoveCount = 0;
                return false;
            }
            UIInputSource source = inputSource;
            bool allow = source.GetButtonDown(m_HorizontalAxisName) || source.GetButtonDown(m_VerticalAxisName);
            bool similar = Vector2.Dot(move, m_LastMoveVector) > 0f;
            if (!allow)
            {
                if (similar && m_ConsecutiveMoveCount == 1)
                    allow = now > m_PreviousActionTime + m_RepeatDelaySeconds;
                else
                    allow = now > m_PreviousActionTime + 1f / m_ActionsPerSecond;
            }
            if (!allow)
                return false;
            MoveEventArgs args = MakeMoveArgs(move.x, move.y, kMoveDeadZone);
            if (args.direction == NavigationDirection.None)
            {
                m_ConsecutiveMoveCount = 0;
            }
            else
            {
                ExecuteEvents.Execute(owningSystem.selectedObject, args, ExecuteEvents.Move);
                m_ConsecutiveMoveCount = similar ? m_ConsecutiveMoveCount + 1 : 1;
                m_PreviousActionTime = now;
                m_LastMoveVector = move;
            }
            return args.IsConsumed();
        }

        // Submit first; cancel then goes to whatever is selected after it.
        protected bool SendSubmitAndCancel()
        {
            if (owningSystem.selectedObject == null)
                return false;
            UIEventArgs args = MakeEventArgs();
            UIInputSource source = inputSource;
            if (source.GetButtonDown(m_SubmitButtonName))
                ExecuteEvents.Execute(owningSystem.selectedObject, args, ExecuteEvents.Submit);
            if (source.GetButtonDown(m_CancelButtonName))
                ExecuteEvents.Execute(owningSystem.selectedObject, args, ExecuteEvents.Cancel);
            return args.IsConsumed();
        }

        // The left button with hover, the right and middle ones without, then the scroll.
        protected void ProcessMouse(int identifier)
        {
            MouseButtonStates record = ReadMouse(identifier);
            MouseButtonFrame left = record.GetButtonFrame(PointerButton.Left);
            PointerEventArgs leftArgs = left.buttonArgs;
            m_MouseHoverObject = leftArgs.pointerCurrentRaycast.gameObject;
            ProcessMouseButton(left);
            ProcessHover(leftArgs);
            ProcessDragMotion(leftArgs);
            MouseButtonFrame right = record.GetButtonFrame(PointerButton.Right);
            ProcessMouseButton(right);
            ProcessDragMotion(right.buttonArgs);
            MouseButtonFrame middle = record.GetButtonFrame(PointerButton.Middle);
            ProcessMouseButton(middle);
            ProcessDragMotion(middle.buttonArgs);
            if (!Mathf.Approximately(leftArgs.scrollAmount.sqrMagnitude, 0f))
            {
                GameObject scrollReceiver = ExecuteEvents.GetEventHandler<ScrollReceiver>(leftArgs.pointerCurrentRaycast.gameObject);
                ExecuteEvents.ExecuteHierarchy(scrollReceiver, leftArgs, ExecuteEvents.Scroll);
            }
        }
    }
}
