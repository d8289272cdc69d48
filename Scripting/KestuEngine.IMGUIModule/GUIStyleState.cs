using System;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // One state of a style (background and text colour), borrowing the record inside its
    // source style's native record.
    [StructLayout(LayoutKind.Sequential)]
    public class GUIStyleState
    {
#pragma warning disable 0414
        internal IntPtr m_Ptr;
        private readonly GUIStyle m_SourceStyle;
#pragma warning restore 0414

        internal GUIStyleState(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }
    }
}
