using System;
using System.Text;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // Touches only; on a device without touch the mouse stands for one finger.
    [AddComponentMenu("Event/Touch Input Module")]
    [Obsolete("TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule.")]
    public class TouchInputModule : UIPointerModule
    {
        Vector2 m_LastMousePosition;
        Vector2 m_MousePosition;

        [SerializeField] [FormerlySerializedAs("m_AllowActivationOnStandalone")]
        bool m_ForceModuleActive;

        protected TouchInputModule()
        {
        }

        [Obsolete("allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (KestuUpgradable) -> forceModuleActive")]
        public bool allowActivationOnStandalone
        {
            get { return m_ForceModuleActive; }
            set { m_ForceModuleActive = value; }
        }

        public bool forceModuleActive
        {
            get { return m_ForceModuleActive; }
            set { m_ForceModuleActive = value; }
        }

        bool EmulatesTouchWithMouse()
        {
            return !inputSource.touchSupported;
        }

        public override void Tick()
        {
            if (!owningSystem.hasFocus)
                EndDragOfLastPointer();
            m_LastMousePosition = m_MousePosition;
            m_MousePosition = inputSource.mousePosition;
        }

        public override bool IsSupported()
        {
            return m_ForceModuleActive || inputSource.touchSupported;
        }

        public override bool WantsActivation()
        {
            if (!base.WantsActivation())
                return false;
            if (m_ForceModuleActive)
                return true;
            if (EmulatesTouchWithMouse())
                return inputSource.GetMouseButtonDown(0) || (m_MousePosition - m_LastMousePosition).sqrMagnitude > 0f;
            return inputSource.touchCount > 0;
        }

        public override void ProcessFrame()
        {
            if (EmulatesTouchWithMouse())
                ProcessMouseAsTouch();
            else
                ProcessTouches();
        }

        // The left button as a finger.
        void ProcessMouseAsTouch()
        {
            MouseButtonFrame left = ReadMouse(0).GetButtonFrame(PointerButton.Left);
            PointerEventArgs args = left.buttonArgs;
            if (left.PressedThisFrame())
                args.positionDelta = Vector2.zero;
            ProcessTouchPressRelease(args, left.PressedThisFrame(), left.ReleasedThisFrame());
            if (inputSource.GetMouseButton(0))
            {
                ProcessHover(args);
                ProcessDragMotion(args);
            }
        }

        public override void Deactivate()
        {
            base.Deactivate();
            ClearAll();
        }

        public override string ToString()
        {
            var text = new StringBuilder();
            bool emulated = EmulatesTouchWithMouse();
            text.AppendLine(emulated ? UITexts.EmulatedTouchLine : UITexts.RealTouchLine);
            if (emulated)
            {
                PointerEventArgs mouse = LastPointerArgs(kMouseLeftId);
                if (mouse != null)
                    text.AppendLine(mouse.ToString());
                return text.ToString();
            }
            foreach (var entry in m_PointerTable)
                text.AppendLine(UITexts.PointerEntryLabel + entry.Key + "\n" + entry.Value);
            return text.ToString();
        }
    }
}
