using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The GUI's class-wide state as OnGUI code reads and sets it.
    public class GUI
    {
        public delegate void WindowFunction(int id);

        // The current skin; every OnGUI pass starts without one.
        internal static GUISkin s_Skin;

        // The skin controls draw with; none given (or null set) selects the default skin.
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

        static void ApplySkin(GUISkin newSkin)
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

        // Names the control that asks for an ID next.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNextControlName(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GrabMouseControl(int id);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool HasMouseControl(int id);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ReleaseMouseControl();

        // A window's pass, called by the native window list: runs the window function.
        static void CallWindowDelegate(WindowFunction func, int id, int instanceID, GUISkin skin, int forceRect, float width, float height,
            GUIStyle style)
        {
            if (func != null)
                func(id);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_contentColor_Injected(ref Color value);
    }
}
