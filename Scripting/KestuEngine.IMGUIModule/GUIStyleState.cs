using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // One state of a style (background and text colour). A state of a style borrows the record
    // inside its source style's native record; a state made on its own owns its record.
    [StructLayout(LayoutKind.Sequential)]
    public class GUIStyleState
    {
        internal IntPtr m_Ptr;
        private readonly GUIStyle m_SourceStyle;

        public GUIStyleState()
        {
            m_Ptr = Init();
        }

        internal GUIStyleState(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        internal static GUIStyleState ProduceGUIStyleStateFromDeserialization(GUIStyle sourceStyle, IntPtr source)
        {
            return new GUIStyleState(sourceStyle, source);
        }

        ~GUIStyleState()
        {
            if (m_SourceStyle == null && m_Ptr != IntPtr.Zero)
            {
                Cleanup();
                m_Ptr = IntPtr.Zero;
            }
        }

        public extern Texture2D background { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Color textColor
        {
            get { Color value; get_textColor_Injected(out value); return value; }
            set { set_textColor_Injected(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_textColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_textColor_Injected(ref Color value);
    }
}
