using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Margins kept in a native block of four integers (left, right, top, bottom); native code
    // reads m_Ptr at byte 16. With a source style the block belongs to that style; otherwise it
    // goes with the object, from the finaliser. After Destroy every accessor raises an
    // argument-null exception.
    [StructLayout(LayoutKind.Sequential)]
    public class RectOffset
    {
        internal IntPtr m_Ptr;
        readonly object m_SourceStyle;

        public RectOffset()
        {
            m_Ptr = InternalCreate();
        }

        // A view into a block that the source style owns: nothing is made.
        internal RectOffset(object sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        public RectOffset(int left, int right, int top, int bottom) : this()
        {
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }

        ~RectOffset()
        {
            if (m_SourceStyle == null)
                Destroy();
        }

        // Frees an own block once; a second call does nothing.
        internal void Destroy()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                InternalDestroy(m_Ptr);
                m_Ptr = IntPtr.Zero;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalDestroy(IntPtr ptr);

        public extern int left { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int right { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int top { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int horizontal { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertical { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The rectangle grown by the margins.
        public Rect Add(Rect rect)
        {
            Rect result;
            Add_Injected(ref rect, out result);
            return result;
        }

        public override string ToString()
        {
            return KestuString.Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", left, right, top, bottom);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Add_Injected(ref Rect rect, out Rect ret);
    }
}
