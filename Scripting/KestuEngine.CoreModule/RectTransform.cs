using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectTransform : Transform
    {
        public delegate void ReapplyDrivenProperties(RectTransform driven);
        public static event ReapplyDrivenProperties reapplyDrivenProperties;

        public Rect rect { get { Rect value; get_rect_Injected(out value); return value; } }

        public Vector2 anchorMin
        {
            get { Vector2 value; get_anchorMin_Injected(out value); return value; }
            set { set_anchorMin_Injected(ref value); }
        }

        public Vector2 anchorMax
        {
            get { Vector2 value; get_anchorMax_Injected(out value); return value; }
            set { set_anchorMax_Injected(ref value); }
        }

        public Vector2 anchoredPosition
        {
            get { Vector2 value; get_anchoredPosition_Injected(out value); return value; }
            set { set_anchoredPosition_Injected(ref value); }
        }

        public Vector2 sizeDelta
        {
            get { Vector2 value; get_sizeDelta_Injected(out value); return value; }
            set { set_sizeDelta_Injected(ref value); }
        }

        public Vector2 pivot
        {
            get { Vector2 value; get_pivot_Injected(out value); return value; }
            set { set_pivot_Injected(ref value); }
        }

        static void SendReapplyDrivenProperties(RectTransform driven)
        {
            ReapplyDrivenProperties handler = reapplyDrivenProperties;
            if (handler != null)
                handler(driven);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_rect_Injected(out Rect ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_anchorMin_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_anchorMin_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_anchorMax_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_anchorMax_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_anchoredPosition_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_anchoredPosition_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_sizeDelta_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_sizeDelta_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_pivot_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void set_pivot_Injected(ref Vector2 value);
    }
}
