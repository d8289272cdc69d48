using System;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Margins kept in a native block of four integers (left, right, top, bottom); native code
    // reads m_Ptr at byte 16. With a source style the block belongs to that style.
    [StructLayout(LayoutKind.Sequential)]
    public class RectOffset
    {
#pragma warning disable 0649, 0169
        internal IntPtr m_Ptr;
        private readonly object m_SourceStyle;
#pragma warning restore 0649, 0169
    }
}
