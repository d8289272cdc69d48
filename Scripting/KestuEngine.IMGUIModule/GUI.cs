using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The GUI's class-wide state and its controls at explicit rectangles. Every control throws
    // when called outside OnGUI, before it touches anything.
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        // The scroller button that is repeating.
        internal static int scrollControlID;
        static readonly int s_BoxHint = "Box".GetHashCode();
        static readonly int s_ButtonHint = "Button".GetHashCode();
        static readonly int s_RepeatButtonHint = "repeatButton".GetHashCode();
        static readonly int s_ToggleHint = "Toggle".GetHashCode();
        internal static readonly int s_ButtonGridHint = "ButtonGrid".GetHashCode();
        internal static readonly int s_SliderHint = "Slider".GetHashCode();
        static readonly int s_BeginGroupHint = "BeginGroup".GetHashCode();
        internal static readonly int s_ScrollviewHint = "scrollView".GetHashCode();
        // Which side of a slider's thumb is being paged.
        internal static int scrollTroughSide;
        // When a held scroller button or slider trough repeats next (PageStepClock milliseconds).
        internal static double nextScrollStepTime = PageStepClock();
        // The current skin; every OnGUI pass starts without one.
        internal static GUISkin s_Skin;
        // The open scroll views.
        internal static readonly ObjectStack scrollViewStates = new ObjectStack();

        // A pass starts without one: the first read selects the default skin.
        public static GUISkin skin
        {
            get
            {
                GUIUtility.RequireOnGUI();
                if (s_Skin == null)
                    ApplySkin(null);
                return s_Skin;
            }
            set
            {
                GUIUtility.RequireOnGUI();
                ApplySkin(value);
            }
        }

        // A null skin is the default one.
        internal static void ApplySkin(GUISkin newSkin)
        {
            if (newSkin == null)
                newSkin = GUIUtility.GetDefaultSkin();
            s_Skin = newSkin;
            if (newSkin != null)
                newSkin.MakeCurrent();
        }

        // Whether a control changed its value since the pass began.
        public static extern bool changed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Whether controls take input; disabled controls see only Repaint, Layout and Used.
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Scales, rotates and moves all GUI drawing of the pass.
        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set { GUIClip.SetMatrix(value); }
        }

        public static Color contentColor
        {
            set { set_contentColor_Injected(ref value); }
        }

        // Page-wise scroll bars: always on here.
        internal static extern bool usePageScrollbars
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Names the control that asks for an ID next.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNextControlName(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GrabMouseControl(int id);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool HasMouseControl(int id);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ReleaseMouseControl();

        // There is no editor window to repaint.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalRepaintEditorWindow();

        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            Event e = Event.current;
            if (e.type != EventType.Repaint)
                return;
            style.Draw(position, content, false, false, false, false);
            if (content != null && !string.IsNullOrEmpty(content.tooltip) && position.Contains(e.mousePosition)
                && GUIClip.visibleRect.Contains(e.mousePosition))
                GUIStyle.SetMouseTooltip(content.tooltip, position);
        }

        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.GetControlID(s_BoxHint, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        public static bool Button(Rect position, string text)
        {
            GUIUtility.RequireOnGUI();
            return Button(position, GUIContent.Scratch(text), skin.button);
        }

        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.GetControlID(s_ButtonHint, FocusType.Passive, position);
            return HandlePressRelease(position, id, false, content, style);
        }

        // True while held with the pointer inside (on Repaint), and on the release inside.
        public static bool RepeatButton(Rect position, GUIContent content, GUIStyle style, FocusType focusType)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.GetControlID(s_RepeatButtonHint, focusType, position);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.Repaint:
                    style.Draw(position, content, id);
                    return id == GUIUtility.hotControl && position.Contains(e.mousePosition);
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition))
                    {
                        GUIUtility.hotControl = id;
                        e.Use();
                    }
                    return false;
                case EventType.MouseUp:
                    if (id != GUIUtility.hotControl)
                        return false;
                    GUIUtility.hotControl = 0;
                    e.Use();
                    return position.Contains(e.mousePosition);
                default:
                    return false;
            }
        }

        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.GetControlID(s_ToggleHint, FocusType.Passive, position);
            return HandlePressRelease(position, id, value, content, style);
        }

        // A press inside grabs the mouse; the release inside (or Space with keyboard focus) flips
        // on and sets changed.
        internal static bool HandlePressRelease(Rect position, int id, bool on, GUIContent content, GUIStyle style)
        {
            Event e = Event.current;
            switch (e.type)
            {
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition))
                    {
                        GrabMouseControl(id);
                        e.Use();
                    }
                    return on;
                case EventType.MouseUp:
                    if (!HasMouseControl(id))
                        return on;
                    ReleaseMouseControl();
                    e.Use();
                    if (!position.Contains(e.mousePosition))
                        return on;
                    changed = true;
                    return !on;
                case EventType.MouseDrag:
                    if (HasMouseControl(id))
                        e.Use();
                    return on;
                case EventType.KeyDown:
                    if (e.character != ' ' || GUIUtility.keyboardControl != id)
                        return on;
                    e.Use();
                    changed = true;
                    return !on;
                case EventType.Repaint:
                    style.Draw(position, content, id, on);
                    return on;
                default:
                    return on;
            }
        }

        // A clip on position, with the style's background drawn unless content and style are the
        // empty ones.
        public static void BeginGroup(Rect position, GUIContent content, GUIStyle style)
        {
            BeginGroup(position, content, style, Vector2.zero);
        }

        public static void BeginGroup(Rect position, GUIContent content, GUIStyle style, Vector2 scrollOffset)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.GetControlID(s_BeginGroupHint, FocusType.Passive);
            if (content != GUIContent.none || style != GUIStyle.none)
            {
                Event e = Event.current;
                if (e.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (position.Contains(e.mousePosition))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.Push(position, scrollOffset, Vector2.zero, false);
        }

        public static void EndGroup()
        {
            GUIUtility.RequireOnGUI();
            GUIClip.Pop();
        }

        // A window's pass, called by the native window list: the window's own layout records, the
        // window's skin, then its function.
        static void CallWindowDelegate(WindowFunction func, int id, int instanceID, GUISkin skin, int forceRect, float width, float height,
            GUIStyle style)
        {
            GUILayoutUtility.SelectCache(id, true);
            GUISkin kept = s_Skin;
            bool layout = Event.current != null && Event.current.type == EventType.Layout;
            if (layout)
                GUILayoutUtility.BeginWindowPass(id, style,
                    forceRect != 0 ? new[] {GUILayout.Width(width), GUILayout.Height(height)} : null);
            else
                GUILayoutUtility.BeginWindowPass(id, GUIStyle.none, null);
            try
            {
                ApplySkin(skin);
                if (func != null)
                    func(id);
                if (layout)
                    GUILayoutUtility.LayoutTopLevel();
            }
            finally
            {
                // The skin of the OnGUI code around the windows, even when the function threw.
                s_Skin = kept;
                if (kept != null)
                    kept.MakeCurrent();
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_contentColor_Injected(ref Color value);
    }
}
