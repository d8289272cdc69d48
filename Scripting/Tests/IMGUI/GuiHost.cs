using System.Runtime.CompilerServices;

namespace KestuTest
{
    // The GUI test host's own calls (Modules/IMGUI/Tests/Managed/GuiTestHost.cpp).
    public static class GuiHost
    {
        // Queues an input event as the platform layer does (position in GUI coordinates).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void QueueEvent(int type, float x, float y, int character, int modifiers, int displayIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int QueuedEventCount();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearQueue();

        // The player-loop system "PreUpdate/IMGUISendQueuedEvents", at once.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendQueuedEvents();

        // The display's repaint, as the frame renderer asks for it after the display's cameras.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Repaint(int displayIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCursorLock(int state);

        // Moves the engine's virtual clock on without running a frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AdvanceClock(double milliseconds);

        // The clips pushed on display 0's state.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ClipCount();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NextControlID();

        // The keyboard control display 0's next dispatch starts with.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetKeyboardControl(int controlID);

        // The content converted into a native temporary: "<text>|<tooltip>|<image instance ID>|<address>".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ConvertContent(KestuEngine.GUIContent content);

        // The mouse tooltip the running OnGUI pass set; null for none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string MouseTooltip();

        // The general pasteboard's string as the UIKit stand-in holds it; null when nothing was copied.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string PasteboardString();

        // A wheel turn at the pointer, as the platform layer queues it for display 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void QueueScrollWheel(float x, float y, float deltaX, float deltaY);

        // Display 0's windows between dispatches: "focus <ID>: <ID>@<depth> ..." in list order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string WindowList();

        // The object's script fields read from bytes as the serialized files' object data holds
        // them (byTypeTree: through the reader of stored type trees, with the tree the class
        // declares): the bytes read, or -1 when the read ran past them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ReadFields(KestuEngine.Object target, byte[] bytes, bool byTypeTree);

        // The object's script fields as the serialized files' object data holds them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern byte[] WriteFields(KestuEngine.Object target);
    }

    // The engine's font objects the test hosts make (Runtime/Mono/Tests/Harness/Fakes/Text.cpp).
    public static class TextObjects
    {
        // A static font has glyphs for the codes 32 to 127, each size / 2 wide and advancing
        // size / 2, with a line spacing of size.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Font NewFont(bool dynamic, int size, string name);
    }
}
