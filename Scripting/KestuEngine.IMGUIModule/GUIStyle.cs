using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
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

        static GUIStyle s_None;

        public GUIStyle()
        {
            m_Ptr = Internal_Create(this);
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
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern IntPtr Internal_Create(GUIStyle self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Destroy(IntPtr self);
    }
}
