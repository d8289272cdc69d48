using System;
using System.Collections.Generic;
using KestuEngine.Events;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // The callbacks of an event trigger's entry, each given the event's argument.
    [Serializable]
    public class EventTriggerCallbacks : KestuEvent<UIEventArgs>
    {
    }

    // Which kind an entry answers, and what it calls then.
    [Serializable]
    public class EventTriggerEntry
    {
        public ReceiverKind kind = ReceiverKind.PointerClick;
        public EventTriggerCallbacks callbacks = new EventTriggerCallbacks();
    }

    // Receives every kind of UI event and runs the callbacks of the entries of its kind, in list
    // order.
    public class EventTrigger : MonoBehaviour, PointerEnterReceiver, PointerExitReceiver, PointerPressReceiver, PointerReleaseReceiver,
        PointerClickReceiver, DragPrepareReceiver, DragBeginReceiver, DragReceiver, DragEndReceiver, DropReceiver, ScrollReceiver,
        SelectionTickReceiver, SelectReceiver, DeselectReceiver, MoveReceiver, SubmitReceiver, CancelReceiver
    {
        [SerializeField] [FormerlySerializedAs("delegates")]
        List<EventTriggerEntry> m_Triggers;

        public List<EventTriggerEntry> triggers
        {
            get
            {
                if (m_Triggers == null)
                    m_Triggers = new List<EventTriggerEntry>();
                return m_Triggers;
            }
            set { m_Triggers = value; }
        }

        [Obsolete("Please use triggers instead (KestuUpgradable) -> triggers")]
        public List<EventTriggerEntry> delegates
        {
            get { return triggers; }
            set { triggers = value; }
        }

        // The count is read again at every step: a callback may remove entries.
        void Run(ReceiverKind kind, UIEventArgs args)
        {
            List<EventTriggerEntry> entries = triggers;
            for (int i = 0; i < entries.Count; i++)
            {
                EventTriggerEntry entry = entries[i];
                if (entry != null && entry.kind == kind && entry.callbacks != null)
                    entry.callbacks.Invoke(args);
            }
        }

        public virtual void HandlePointerEnter(PointerEventArgs args)
        {
            Run(ReceiverKind.PointerEnter, args);
        }

        public virtual void HandlePointerExit(PointerEventArgs args)
        {
            Run(ReceiverKind.PointerExit, args);
        }

        public virtual void HandlePointerPress(PointerEventArgs args)
        {
            Run(ReceiverKind.PointerPress, args);
        }

        public virtual void HandlePointerRelease(PointerEventArgs args)
        {
            Run(ReceiverKind.PointerRelease, args);
        }

        public virtual void HandlePointerClick(PointerEventArgs args)
        {
            Run(ReceiverKind.PointerClick, args);
        }

        public virtual void HandleDragPrepare(PointerEventArgs args)
        {
            Run(ReceiverKind.DragPrepare, args);
        }

        public virtual void HandleDragBegin(PointerEventArgs args)
        {
            Run(ReceiverKind.DragBegin, args);
        }

        public virtual void HandleDrag(PointerEventArgs args)
        {
            Run(ReceiverKind.Drag, args);
        }

        public virtual void HandleDragEnd(PointerEventArgs args)
        {
            Run(ReceiverKind.DragEnd, args);
        }

        public virtual void HandleDrop(PointerEventArgs args)
        {
            Run(ReceiverKind.Drop, args);
        }

        public virtual void HandleScroll(PointerEventArgs args)
        {
            Run(ReceiverKind.Scroll, args);
        }

        public virtual void HandleSelectionTick(UIEventArgs args)
        {
            Run(ReceiverKind.SelectionTick, args);
        }

        public virtual void HandleSelect(UIEventArgs args)
        {
            Run(ReceiverKind.Select, args);
        }

        public virtual void HandleDeselect(UIEventArgs args)
        {
            Run(ReceiverKind.Deselect, args);
        }

        public virtual void HandleMove(MoveEventArgs args)
        {
            Run(ReceiverKind.Move, args);
        }

        public virtual void HandleSubmit(UIEventArgs args)
        {
            Run(ReceiverKind.Submit, args);
        }

        public virtual void HandleCancel(UIEventArgs args)
        {
            Run(ReceiverKind.Cancel, args);
        }
    }
}
