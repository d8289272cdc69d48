using System.Collections.Generic;
using System.Text;

namespace KestuEngine.UI
{
    // An input module of pointers: it keeps one argument object per pointer (touch finger ids,
    // -1 -2 -3 for the left, right and middle mouse buttons), reads touches and the mouse into
    // them, and sends the hover and drag events. Pressing and releasing are the concrete modules'.
    public abstract partial class UIPointerModule : UIInputModule
    {
        public const int kMouseLeftId = -1;
        public const int kMouseRightId = -2;
        public const int kMouseMiddleId = -3;

        const int kCursorLocked = 1;

        protected Dictionary<int, PointerEventArgs> m_PointerTable = new Dictionary<int, PointerEventArgs>();
        readonly MouseButtonStates m_MouseRecord = new MouseButtonStates();

        // The entry of the identifier; a new one when there is none and create is set.
        protected bool LookupPointer(int identifier, out PointerEventArgs args, bool create)
        {
            if (m_PointerTable.TryGetValue(identifier, out args))
                return false;
            if (!create)
            {
                args = null;
                return false;
            }
            args = new PointerEventArgs(owningSystem) {pointerIdentifier = identifier};
            m_PointerTable.Add(identifier, args);
            return true;
        }

        protected void ForgetPointer(PointerEventArgs args)
        {
            m_PointerTable.Remove(args.pointerIdentifier);
        }

        // The entry of the identifier or null; never makes one.
        protected PointerEventArgs LastPointerArgs(int identifier)
        {
            PointerEventArgs args;
            m_PointerTable.TryGetValue(identifier, out args);
            return args;
        }

        public override bool IsPointerOverObject(int pointerIdentifier)
        {
            PointerEventArgs args = LastPointerArgs(pointerIdentifier);
            return args != null && args.enterTarget != null;
        }

        static bool CursorLocked()
        {
            return Cursor.lockState == kCursorLocked;
        }

        // This frame of the touch in its finger's entry, and whether the finger went down (a new
        // entry always does) and up (ended or cancelled) in it.
        protected PointerEventArgs ReadTouch(Touch touch, out bool pressed, out bool released)
        {
            PointerEventArgs args;
            bool created = LookupPointer(touch.fingerId, out args, true);
            args.ResetState();
            pressed = created || touch.phase == TouchPhase.Began;
            released = touch.phase == TouchPhase.Canceled || touch.phase == TouchPhase.Ended;
            if (created)
                args.pointerPosition = touch.position;
            args.positionDelta = pressed ? Vector2.zero : touch.position - args.pointerPosition;
            args.pointerPosition = touch.position;
            args.pointerButton = PointerButton.Left;
            if (touch.phase == TouchPhase.Canceled)
            {
                args.pointerCurrentRaycast = new RaycastResult();
            }
            else
            {
                owningSystem.CastAll(args, m_HitList);
                args.pointerCurrentRaycast = FirstValidHit(m_HitList);
                m_HitList.Clear();
            }
            return args;
        }

        protected virtual MouseButtonStates ReadMouse()
        {
            return ReadMouse(0);
        }

        // This frame of the three mouse buttons. Only the left entry is reset; the right and
        // middle ones take its position, hit and hover by copying and keep their own press.
        protected virtual MouseButtonStates ReadMouse(int identifier)
        {
            PointerEventArgs left;
            bool created = LookupPointer(kMouseLeftId, out left, true);
            left.ResetState();
            UIInputSource source = inputSource;
            if (created)
                left.pointerPosition = source.mousePosition;
            Vector2 position = source.mousePosition;
            if (CursorLocked())
            {
                left.pointerPosition = new Vector2(-1f, -1f);
                left.positionDelta = Vector2.zero;
            }
            else
            {
                left.positionDelta = position - left.pointerPosition;
                left.pointerPosition = position;
            }
            left.scrollAmount = source.mouseScrollDelta;
            left.pointerButton = PointerButton.Left;
            owningSystem.CastAll(left, m_HitList);
            left.pointerCurrentRaycast = FirstValidHit(m_HitList);
            m_HitList.Clear();

            PointerEventArgs right;
            LookupPointer(kMouseRightId, out right, true);
            CopyMouse(left, right);
            right.pointerButton = PointerButton.Right;
            PointerEventArgs middle;
            LookupPointer(kMouseMiddleId, out middle, true);
            CopyMouse(left, middle);
            middle.pointerButton = PointerButton.Middle;

            m_MouseRecord.Set(PointerButton.Left, FrameStateOf(source, 0), left);
            m_MouseRecord.Set(PointerButton.Right, FrameStateOf(source, 1), right);
            m_MouseRecord.Set(PointerButton.Middle, FrameStateOf(source, 2), middle);
            return m_MouseRecord;
        }

        static void CopyMouse(PointerEventArgs from, PointerEventArgs to)
        {
            to.pointerPosition = from.pointerPosition;
            to.positionDelta = from.positionDelta;
            to.scrollAmount = from.scrollAmount;
            to.pointerCurrentRaycast = from.pointerCurrentRaycast;
            to.enterTarget = from.enterTarget;
        }

        static PressFrameState FrameStateOf(UIInputSource source, int button)
        {
            bool down = source.GetMouseButtonDown(button);
            bool up = source.GetMouseButtonUp(button);
            if (down && up)
                return PressFrameState.DownAndUp;
            if (down)
                return PressFrameState.Down;
            if (up)
                return PressFrameState.Up;
            return PressFrameState.NoChange;
        }

        // Exits from the old target outwards up to the common ancestor, then enters from the new
        // target outwards up to it; a null target exits everything hovered.
        protected void UpdateHover(PointerEventArgs args, GameObject newTarget)
        {
            if (newTarget == null || args.enterTarget == null)
            {
                for (int i = 0; i < args.hoveredObjects.Count; i++)
                    ExecuteEvents.Execute(args.hoveredObjects[i], args, ExecuteEvents.PointerExit);
                args.hoveredObjects.Clear();
                if (newTarget == null)
                {
                    args.enterTarget = null;
                    return;
                }
            }
            if (args.enterTarget == newTarget && newTarget != null)
                return;
            GameObject common = CommonAncestor(args.enterTarget, newTarget);
            if (args.enterTarget != null)
            {
                Transform stop = common != null ? common.transform : null;
                for (Transform t = args.enterTarget.transform; t != null; t = t.parent)
                {
                    if (stop != null && t == stop)
                        break;
                    ExecuteEvents.Execute(t.gameObject, args, ExecuteEvents.PointerExit);
                    args.hoveredObjects.Remove(t.gameObject);
                }
            }
            args.enterTarget = newTarget;
            if (newTarget != null)
            {
                for (Transform t = newTarget.transform; t != null && t.gameObject != common; t = t.parent)
                {
                    ExecuteEvents.Execute(t.gameObject, args, ExecuteEvents.PointerEnter);
                    args.hoveredObjects.Add(t.gameObject);
                }
            }
        }

        protected virtual void ProcessHover(PointerEventArgs args)
        {
            UpdateHover(args, CursorLocked() ? null : args.pointerCurrentRaycast.gameObject);
        }

        // A moving pressed pointer begins its drag once past the threshold; from then a press
        // target other than the drag target is released at once, and every move drags.
        protected virtual void ProcessDragMotion(PointerEventArgs args)
        {
            if (!args.IsMoving() || CursorLocked() || args.dragTarget == null)
                return;
            if (!args.isDragging && MayBeginDrag(args.pressScreenPosition, args.pointerPosition, owningSystem.dragThresholdPixels, args.applyDragThreshold))
            {
                ExecuteEvents.Execute(args.dragTarget, args, ExecuteEvents.DragBegin);
                args.isDragging = true;
            }
            if (!args.isDragging)
                return;
            if (args.pressTarget != args.dragTarget)
            {
                ExecuteEvents.Execute(args.pressTarget, args, ExecuteEvents.PointerRelease);
                args.clickEligible = false;
                args.pressTarget = null;
                args.rawPressTarget = null;
            }
            ExecuteEvents.Execute(args.dragTarget, args, ExecuteEvents.Drag);
        }

        static bool MayBeginDrag(Vector2 pressPosition, Vector2 currentPosition, float threshold, bool useThreshold)
        {
            if (!useThreshold)
                return true;
            return (pressPosition - currentPosition).sqrMagnitude >= threshold * threshold;
        }

        // Every pointer leaves what it hovers, the table empties and nothing stays selected.
        protected void ClearAll()
        {
            UIEventArgs args = MakeEventArgs();
            foreach (PointerEventArgs pointer in m_PointerTable.Values)
                UpdateHover(pointer, null);
            m_PointerTable.Clear();
            owningSystem.SetSelection(null, args);
        }

        // A press on something that would not select the current selection deselects it.
        protected void DeselectIfElsewhere(GameObject pressed, EventArgsBase args)
        {
            if (ExecuteEvents.GetEventHandler<SelectReceiver>(pressed) != owningSystem.selectedObject)
                owningSystem.SetSelection(null, args);
        }

        public override string ToString()
        {
            var text = new StringBuilder(UITexts.PointerModuleLabel + GetType().Name);
            text.AppendLine();
            foreach (KeyValuePair<int, PointerEventArgs> entry in m_PointerTable)
            {
                if (entry.Value == null)
                    continue;
                text.AppendLine(UITexts.PointerEntryLabel + entry.Key);
                text.AppendLine(entry.Value.ToString());
            }
            return text.ToString();
        }
    }

    // A mouse button's change this frame.
    public enum PressFrameState
    {
        Down = 0,
        Up = 1,
        DownAndUp = 2,
        NoChange = 3,
    }

    // One button's frame: its change and its argument object.
    public class MouseButtonFrame
    {
        public PressFrameState buttonState;
        public PointerEventArgs buttonArgs;

        public bool PressedThisFrame()
        {
            return buttonState == PressFrameState.Down || buttonState == PressFrameState.DownAndUp;
        }

        public bool ReleasedThisFrame()
        {
            return buttonState == PressFrameState.Up || buttonState == PressFrameState.DownAndUp;
        }
    }

    public class TrackedMouseButton
    {
        public PointerButton button = PointerButton.Left;
        public readonly MouseButtonFrame frame = new MouseButtonFrame();
    }

    // The mouse buttons' frames, in the order they were first asked for.
    public class MouseButtonStates
    {
        readonly List<TrackedMouseButton> m_Buttons = new List<TrackedMouseButton>();

        public bool AnyPressedThisFrame()
        {
            for (int i = 0; i < m_Buttons.Count; i++)
            {
                if (m_Buttons[i].frame.PressedThisFrame())
                    return true;
            }
            return false;
        }

        public bool AnyReleasedThisFrame()
        {
            for (int i = 0; i < m_Buttons.Count; i++)
            {
                if (m_Buttons[i].frame.ReleasedThisFrame())
                    return true;
            }
            return false;
        }

        TrackedMouseButton Tracked(PointerButton button)
        {
            for (int i = 0; i < m_Buttons.Count; i++)
            {
                if (m_Buttons[i].button == button)
                    return m_Buttons[i];
            }
            var tracked = new TrackedMouseButton {button = button};
            m_Buttons.Add(tracked);
            return tracked;
        }

        public MouseButtonFrame GetButtonFrame(PointerButton button)
        {
            return Tracked(button).frame;
        }

        public void Set(PointerButton button, PressFrameState state, PointerEventArgs args)
        {
            MouseButtonFrame frame = Tracked(button).frame;
            frame.buttonState = state;
            frame.buttonArgs = args;
        }
    }
}
