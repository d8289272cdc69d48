using System;
using System.Collections.Generic;
using System.Text;

namespace KestuEngine.UI
{
    // The argument of the events that belong to an event system: selection, submit, cancel.
    public class UIEventArgs : EventArgsBase
    {
        readonly EventSystem m_OwningSystem;

        public UIEventArgs(EventSystem eventSystem)
        {
            m_OwningSystem = eventSystem;
        }

        public EventSystem owningSystem
        {
            get { return m_OwningSystem; }
        }

        public UIInputModule activeModule
        {
            get { return m_OwningSystem.activeModule; }
        }

        // Writing selects through the owning system with this very argument object, which the
        // deselect and select events of the change then carry.
        public GameObject selection
        {
            get { return m_OwningSystem.selectedObject; }
            set { m_OwningSystem.SetSelection(value, this); }
        }
    }

    public enum NavigationDirection
    {
        Left = 0,
        Up = 1,
        Right = 2,
        Down = 3,
        None = 4,
    }

    // A navigation move.
    public class MoveEventArgs : UIEventArgs
    {
        public MoveEventArgs(EventSystem eventSystem) : base(eventSystem)
        {
            moveAmount = Vector2.zero;
            direction = NavigationDirection.None;
        }

        public Vector2 moveAmount { get; set; }
        public NavigationDirection direction { get; set; }
    }

    public enum PointerButton
    {
        Left = 0,
        Right = 1,
        Middle = 2,
    }

    // One pointer (a mouse button or a touch): the argument of its events, and, kept by the input
    // modules from frame to frame, the pointer's state.
    public class PointerEventArgs : UIEventArgs
    {
        GameObject m_PressTarget;

        public PointerEventArgs(EventSystem eventSystem) : base(eventSystem)
        {
            hoveredObjects = new List<GameObject>();
            pointerIdentifier = -1;
            applyDragThreshold = true;
            pointerButton = PointerButton.Left;
        }

        // What the pointer is over: the last object that received the enter events.
        public GameObject enterTarget { get; set; }

        // What owns the current press. A change keeps the former press target.
        public GameObject pressTarget
        {
            get { return m_PressTarget; }
            set
            {
                if (m_PressTarget == value)
                    return;
                lastPressTarget = m_PressTarget;
                m_PressTarget = value;
            }
        }

        public GameObject lastPressTarget { get; private set; }
        // What the press hit, whether anything on it receives events or not.
        public GameObject rawPressTarget { get; set; }
        public GameObject dragTarget { get; set; }
        // The first valid hit under the pointer this frame, and the one at the press.
        public RaycastResult pointerCurrentRaycast { get; set; }
        public RaycastResult pointerPressRaycast { get; set; }
        // The objects that were entered and not yet exited.
        public List<GameObject> hoveredObjects;
        // From a press until something cancels its click.
        public bool clickEligible { get; set; }
        // -1, -2, -3 for the left, right and middle mouse buttons; a touch's finger id.
        public int pointerIdentifier { get; set; }
        // Screen pixels.
        public Vector2 pointerPosition { get; set; }
        public Vector2 positionDelta { get; set; }
        public Vector2 pressScreenPosition { get; set; }
        [Obsolete("Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition")]
        public Vector3 worldPosition { get; set; }
        [Obsolete("Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal")]
        public Vector3 worldNormal { get; set; }
        // Unscaled seconds of the last press.
        public float lastClickTime { get; set; }
        public int consecutiveClicks { get; set; }
        public Vector2 scrollAmount { get; set; }
        // Off: a drag starts with the first movement.
        public bool applyDragThreshold { get; set; }
        public bool isDragging { get; set; }
        public PointerButton pointerButton { get; set; }

        public bool IsMoving()
        {
            return positionDelta.sqrMagnitude > 0f;
        }

        public bool HasScroll()
        {
            return scrollAmount.sqrMagnitude > 0f;
        }

        public Camera currentRaycastCamera
        {
            get { return CameraOf(pointerCurrentRaycast.raycaster); }
        }

        // The camera of the raycaster whose hit started the press.
        public Camera pressRaycastCamera
        {
            get { return CameraOf(pointerPressRaycast.raycaster); }
        }

        static Camera CameraOf(UIRaycaster raycaster)
        {
            return raycaster == null ? null : raycaster.raycastCamera;
        }

        public override string ToString()
        {
            var text = new StringBuilder();
            text.AppendLine(UITexts.PointerPositionLabel + pointerPosition);
            text.AppendLine(UITexts.PointerDeltaLabel + positionDelta);
            text.AppendLine(UITexts.PointerClickEligibleLabel + clickEligible);
            text.AppendLine(UITexts.PointerEnterLabel + enterTarget);
            text.AppendLine(UITexts.PointerPressLabel + pressTarget);
            text.AppendLine(UITexts.PointerLastPressLabel + lastPressTarget);
            text.AppendLine(UITexts.PointerDragLabel + dragTarget);
            text.AppendLine(UITexts.PointerDragThresholdLabel + applyDragThreshold);
            text.AppendLine(UITexts.PointerCurrentRaycastLabel);
            text.AppendLine(pointerCurrentRaycast.ToString());
            text.AppendLine(UITexts.PointerPressRaycastLabel);
            text.AppendLine(pointerPressRaycast.ToString());
            return text.ToString();
        }
    }
}
