using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // Windows: OnGUI code declares a window every frame; the display's native window list keeps
    // it, gives it events first, runs its function (CallWindowDelegate) and drops it in the first
    // layout pass after a frame that did not declare it.
    public partial class GUI
    {
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            GUIUtility.RequireOnGUI();
            return DoWindow(id, clientRect, func, GUIContent.Scratch(text), skin.window, skin, true);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            return DoWindow(id, clientRect, func, title, style, skin, true);
        }

        // The window's rect for this frame: the declared one, or the one MoveWindow or its layout
        // gave it; (0, 0, 0, 0) when declared inside another window's function.
        internal static Rect DoWindow(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout)
        {
            Rect result;
            Internal_DoWindow_Injected(id, GUIUtility.s_OriginalID, ref clientRect, func, title, style, skin, forceRectOnLayout, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DoWindow_Injected(int id, int instanceID, ref Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style,
            Object skin, bool forceRectOnLayout, out Rect ret);
    }
}
