namespace KestuEngine.UI
{
    // The kinds of UI event, numbered as event triggers store them.
    public enum ReceiverKind
    {
        PointerEnter = 0,
        PointerExit = 1,
        PointerPress = 2,
        PointerRelease = 3,
        PointerClick = 4,
        DragPrepare = 5,
        DragBegin = 6,
        Drag = 7,
        DragEnd = 8,
        Drop = 9,
        Scroll = 10,
        SelectionTick = 11,
        Select = 12,
        Deselect = 13,
        Move = 14,
        Submit = 15,
        Cancel = 16,
    }

    // A component receives the events of a kind by implementing the kind's interface.
    public interface PointerEnterReceiver : IEventSystemHandler
    {
        void HandlePointerEnter(PointerEventArgs args);
    }

    public interface PointerExitReceiver : IEventSystemHandler
    {
        void HandlePointerExit(PointerEventArgs args);
    }

    public interface PointerPressReceiver : IEventSystemHandler
    {
        void HandlePointerPress(PointerEventArgs args);
    }

    public interface PointerReleaseReceiver : IEventSystemHandler
    {
        void HandlePointerRelease(PointerEventArgs args);
    }

    public interface PointerClickReceiver : IEventSystemHandler
    {
        void HandlePointerClick(PointerEventArgs args);
    }

    public interface DragPrepareReceiver : IEventSystemHandler
    {
        void HandleDragPrepare(PointerEventArgs args);
    }

    public interface DragBeginReceiver : IEventSystemHandler
    {
        void HandleDragBegin(PointerEventArgs args);
    }

    public interface DragReceiver : IEventSystemHandler
    {
        void HandleDrag(PointerEventArgs args);
    }

    public interface DragEndReceiver : IEventSystemHandler
    {
        void HandleDragEnd(PointerEventArgs args);
    }

    public interface DropReceiver : IEventSystemHandler
    {
        void HandleDrop(PointerEventArgs args);
    }

    public interface ScrollReceiver : IEventSystemHandler
    {
        void HandleScroll(PointerEventArgs args);
    }

    public interface SelectionTickReceiver : IEventSystemHandler
    {
        void HandleSelectionTick(UIEventArgs args);
    }

    public interface SelectReceiver : IEventSystemHandler
    {
        void HandleSelect(UIEventArgs args);
    }

    public interface DeselectReceiver : IEventSystemHandler
    {
        void HandleDeselect(UIEventArgs args);
    }

    public interface MoveReceiver : IEventSystemHandler
    {
        void HandleMove(MoveEventArgs args);
    }

    public interface SubmitReceiver : IEventSystemHandler
    {
        void HandleSubmit(UIEventArgs args);
    }

    public interface CancelReceiver : IEventSystemHandler
    {
        void HandleCancel(UIEventArgs args);
    }

    // The calls of the kinds, made once. A pointer or move kind refuses an argument of another
    // class (an argument error naming both classes; null is a null-reference error); the others
    // pass their argument on as it is.
    public static partial class ExecuteEvents
    {
        public static readonly EventFunction<PointerEnterReceiver> PointerEnter =
            (receiver, args) => receiver.HandlePointerEnter(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<PointerExitReceiver> PointerExit =
            (receiver, args) => receiver.HandlePointerExit(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<PointerPressReceiver> PointerPress =
            (receiver, args) => receiver.HandlePointerPress(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<PointerReleaseReceiver> PointerRelease =
            (receiver, args) => receiver.HandlePointerRelease(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<PointerClickReceiver> PointerClick =
            (receiver, args) => receiver.HandlePointerClick(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<DragPrepareReceiver> DragPrepare =
            (receiver, args) => receiver.HandleDragPrepare(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<DragBeginReceiver> DragBegin =
            (receiver, args) => receiver.HandleDragBegin(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<DragReceiver> Drag = (receiver, args) => receiver.HandleDrag(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<DragEndReceiver> DragEnd =
            (receiver, args) => receiver.HandleDragEnd(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<DropReceiver> Drop = (receiver, args) => receiver.HandleDrop(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<ScrollReceiver> Scroll = (receiver, args) => receiver.HandleScroll(ValidateEventData<PointerEventArgs>(args));
        public static readonly EventFunction<SelectionTickReceiver> SelectionTick = (receiver, args) => receiver.HandleSelectionTick(args as UIEventArgs);
        public static readonly EventFunction<SelectReceiver> Select = (receiver, args) => receiver.HandleSelect(args as UIEventArgs);
        public static readonly EventFunction<DeselectReceiver> Deselect = (receiver, args) => receiver.HandleDeselect(args as UIEventArgs);
        public static readonly EventFunction<MoveReceiver> Move = (receiver, args) => receiver.HandleMove(ValidateEventData<MoveEventArgs>(args));
        public static readonly EventFunction<SubmitReceiver> Submit = (receiver, args) => receiver.HandleSubmit(args as UIEventArgs);
        public static readonly EventFunction<CancelReceiver> Cancel = (receiver, args) => receiver.HandleCancel(args as UIEventArgs);
    }
}
