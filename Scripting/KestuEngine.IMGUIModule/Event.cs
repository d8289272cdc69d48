using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        DragExited = 15,
        ContextClick = 16,
        MouseEnterWindow = 20,
        MouseLeaveWindow = 21,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    }

    // One GUI event. The event OnGUI code reads (Event.current) is the one the dispatch binds to
    // the GUI's current event; an event made by a script owns a native event of its own, which
    // Event.PopEvent fills from the input queue. Native code reads m_Ptr at byte 16.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        [NonSerialized] internal IntPtr m_Ptr;

        static Event s_Current;
        static Event s_MasterEvent;

        public Event() : this(0) {}

        public Event(int displayIndex)
        {
            m_Ptr = Internal_Create(displayIndex);
        }

        ~Event()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Internal_Destroy(m_Ptr);
                m_Ptr = IntPtr.Zero;
            }
        }

        // The event being processed; null before the first dispatch.
        public static Event current { get { return s_Current; } }

        // The stored type.
        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The type as controls see it: what the GUI's enabled flag and the clip let through.
        public extern EventType type { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector2 mousePosition
        {
            get { Vector2 value; get_mousePosition_Injected(out value); return value; }
        }

        public Vector2 delta
        {
            get { Vector2 value; get_delta_Injected(out value); return value; }
        }

        public extern EventModifiers modifiers { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern char character { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern KeyCode keyCode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // "" for an event without a command.
        public extern string commandName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int displayIndex { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public bool isKey
        {
            get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; }
        }

        public bool isMouse
        {
            get { return IsMouseType(type); }
        }

        static bool IsMouseType(EventType t)
        {
            return (t >= EventType.MouseDown && t <= EventType.MouseDrag) || t == EventType.ContextClick || t == EventType.MouseEnterWindow
                || t == EventType.MouseLeaveWindow;
        }

        // Marks the event used, so that no other control takes it.
        public void Use()
        {
            EventType t = type;
            if (t == EventType.Repaint || t == EventType.Layout)
                Debug.LogWarning(string.Format("Event.Use() should not be called for events of type {0}", t));
            Internal_Use();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern EventType GetTypeForControl(int controlID);

        // Takes the oldest event of the input queue into outEvent; false, with outEvent unchanged,
        // when the queue is empty.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool PopEvent(Event outEvent);

        public override int GetHashCode()
        {
            int value = 1;
            if (isKey)
                value = (ushort)keyCode;
            if (isMouse)
                value = mousePosition.GetHashCode();
            return value * 37 | (int)modifiers;
        }

        public override bool Equals(object obj)
        {
            if (obj == null)
                return false;
            if (ReferenceEquals(this, obj))
                return true;
            if (obj.GetType() != GetType())
                return false;
            Event other = (Event)obj;
            if (type != other.type || (modifiers & ~EventModifiers.CapsLock) != (other.modifiers & ~EventModifiers.CapsLock))
                return false;
            if (isKey)
                return keyCode == other.keyCode;
            if (isMouse)
                return mousePosition == other.mousePosition;
            return false;
        }

        public override string ToString()
        {
            if (isKey)
            {
                if (character == 0)
                    return string.Format("Event:{0}   Modifiers:{1}   KeyCode:{2}", type, modifiers, keyCode);
                return string.Format("Event:{0}   Character:{1}   Modifiers:{2}   KeyCode:{3}", type, (int)character, modifiers, keyCode);
            }
            if (isMouse)
                return string.Format("Event:{0}   Position:{1} Modifiers:{2}", type, mousePosition, modifiers);
            if (type == EventType.ValidateCommand || type == EventType.ExecuteCommand)
                return string.Format("Event:{0}  \"{1}\"", type, commandName);
            return type.ToString();
        }

        // Called by the native dispatch: binds the one master event to the display's current event.
        static void Internal_MakeMasterEventCurrent(int displayIndex)
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event(displayIndex);
            s_MasterEvent.displayIndex = displayIndex;
            s_Current = s_MasterEvent;
            s_MasterEvent.Internal_SetNativeEvent();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_mousePosition_Injected(out Vector2 ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_delta_Injected(out Vector2 ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_Use();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetNativeEvent();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Internal_Create(int displayIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Destroy(IntPtr ptr);
    }
}
