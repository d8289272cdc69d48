using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The clip stack of the current display's GUI state: groups draw in the local space of the
    // rectangle they push.
    internal sealed class GUIClip
    {
        internal static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            Internal_Push_Injected(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        internal static void Pop()
        {
            Internal_Pop();
        }

        // The part of the current local space that can be seen.
        internal static Rect visibleRect
        {
            get { Rect value; get_visibleRect_Injected(out value); return value; }
        }

        // The GUI matrix; a matrix that cannot be inverted is refused with an error.
        internal static Matrix4x4 GetMatrix()
        {
            Matrix4x4 value;
            GetMatrix_Injected(out value);
            return value;
        }

        internal static void SetMatrix(Matrix4x4 m)
        {
            SetMatrix_Injected(ref m);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetMatrix_Injected(out Matrix4x4 ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetMatrix_Injected(ref Matrix4x4 m);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Push_Injected(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Pop();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_visibleRect_Injected(out Rect ret);
    }
}
