using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Where a style puts the image of its content.
    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    }

    // How a control looks: the style's data lives in a native record that this object owns;
    // native code reads m_Ptr at byte 16.
    [StructLayout(LayoutKind.Sequential)]
    public class GUIStyle
    {
        internal IntPtr m_Ptr;
        // Wrappers that borrow parts of the native record, made on first use.
        [NonSerialized] internal GUIStyleState m_Normal;
        [NonSerialized] internal GUIStyleState m_Hover;
        [NonSerialized] internal GUIStyleState m_Active;
        [NonSerialized] RectOffset m_Padding;
        [NonSerialized] RectOffset m_Margin;

        static GUIStyle s_None;
        internal static bool showKeyboardFocus = true;

        public GUIStyle()
        {
            m_Ptr = Internal_Create(this);
        }

        // A copy of other; a null style copies the skins' error style.
        public GUIStyle(GUIStyle other)
        {
            if (other == null)
            {
                Debug.LogError("Copied style is null. Using the error style instead.");
                other = GUISkin.error;
            }
            m_Ptr = Internal_Copy(this, other);
        }

        // The style with every default: draws nothing of its own.
        public static GUIStyle none
        {
            get
            {
                if (s_None == null)
                    s_None = new GUIStyle();
                return s_None;
            }
        }

        ~GUIStyle()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Internal_Destroy(m_Ptr);
                m_Ptr = IntPtr.Zero;
            }
        }

        // Serialization replaced the whole native record: borrowed wrappers start again.
        internal void InternalOnAfterDeserialize()
        {
            m_Normal = null;
            m_Hover = null;
            m_Active = null;
            m_Padding = null;
            m_Margin = null;
        }

        public GUIStyleState normal
        {
            get { return m_Normal ?? (m_Normal = GUIStyleState.ProduceGUIStyleStateFromDeserialization(this, GetStyleStatePtr(0))); }
        }

        public GUIStyleState hover
        {
            get { return m_Hover ?? (m_Hover = GUIStyleState.ProduceGUIStyleStateFromDeserialization(this, GetStyleStatePtr(1))); }
        }

        public GUIStyleState active
        {
            get { return m_Active ?? (m_Active = GUIStyleState.ProduceGUIStyleStateFromDeserialization(this, GetStyleStatePtr(2))); }
        }

        public RectOffset padding
        {
            get { return m_Padding ?? (m_Padding = new RectOffset(this, GetRectOffsetPtr(2))); }
        }

        public RectOffset margin
        {
            get { return m_Margin ?? (m_Margin = new RectOffset(this, GetRectOffsetPtr(1))); }
            set { AssignRectOffset(1, value.m_Ptr); }
        }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ImagePosition imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextAnchor alignment { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The height of one line of text in this style's font and size.
        public extern float lineHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Whether the height of a control in this style depends on its width.
        internal bool isHeightDependantOnWidth
        {
            get { return fixedHeight == 0 && wordWrap && imagePosition != ImagePosition.ImageOnly; }
        }

        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 result;
            Internal_CalcSize_Injected(content, out result);
            return result;
        }

        internal Vector2 CalcSizeWithConstraints(GUIContent content, Vector2 constraints)
        {
            Vector2 result;
            Internal_CalcSizeWithConstraints_Injected(content, ref constraints, out result);
            return result;
        }

        public float CalcHeight(GUIContent content, float width)
        {
            return Internal_CalcHeight(content, width);
        }

        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Vector2 result;
            Internal_CalcMinMaxWidth_Injected(content, out result);
            minWidth = result.x;
            maxWidth = result.y;
        }

        // Drawing: only a Repaint event draws; the states follow the flags, or the control's
        // hot, active and focus state when a control ID is given.
        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_Draw_Injected(ref position, GUIContent.none, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_Draw_Injected(ref position, content, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContent content, int controlID)
        {
            Draw(position, content, controlID, false, false, false, false);
        }

        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            Draw(position, content, controlID, false, false, on, false);
        }

        void Draw(Rect position, GUIContent content, int controlId, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            if (controlId == -1)
                Internal_Draw_Injected(ref position, content, isHover, isActive, on, hasKeyboardFocus);
            else
                Internal_Draw2_Injected(ref position, content, controlId, on);
        }

        internal static void SetMouseTooltip(string tooltip, Rect screenRect)
        {
            SetMouseTooltip_Injected(tooltip, ref screenRect);
        }

        public override string ToString()
        {
            return string.Format("GUIStyle '{0}'", name);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern IntPtr Internal_Create(GUIStyle self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern IntPtr Internal_Copy(GUIStyle self, GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_Destroy(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern IntPtr GetStyleStatePtr(int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] extern IntPtr GetRectOffsetPtr(int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignRectOffset(int idx, IntPtr srcRectOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Draw_Injected(ref Rect screenRect, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Draw2_Injected(ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_CalcSize_Injected(GUIContent content, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_CalcSizeWithConstraints_Injected(GUIContent content, ref Vector2 maxSize, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float Internal_CalcHeight(GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_CalcMinMaxWidth_Injected(GUIContent content, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMouseTooltip_Injected(string tooltip, ref Rect screenRect);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDefaultFont(Font font);
    }
}
