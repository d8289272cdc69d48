using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    public enum FocusType
    {
        [Obsolete("FocusType.Native now behaves the same as FocusType.Passive in all OS cases. (KestuUpgradable) -> Passive", false)]
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    // Thrown by GUIUtility.ExitGUI to leave the GUI code of the running pass; the pass then ends
    // quietly.
    public sealed class ExitGUIException : Exception
    {
        public ExitGUIException() {}
    }

    // What OnGUI code reaches of the native GUI state, and the bracketing of every OnGUI pass: the
    // native dispatch calls BeginGUI before a script's OnGUI and EndGUI after it (or
    // EndGUIFromException when it threw).
    public static class GUIUtility
    {
        internal static int s_SkinMode;
        // The script whose pass is running.
        internal static int s_OriginalID;

        // Hooks a host may set; none is set in the player.
        internal static Action takeCapture;
        internal static Action releaseCapture;
        internal static Func<int, IntPtr, bool> processEvent;
        internal static Func<Exception, bool> endContainerGUIFromException;
        internal static Action guiChanged;

        // True while an exit request unwinds the GUI code.
        internal static bool guiIsExiting { get; set; }

        public static extern float pixelsPerPoint { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The number of OnGUI calls in progress.
        public static extern int guiDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static extern string systemCopyBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static int GetControlID(int hint, FocusType focusType)
        {
            return GetControlID(hint, focusType, new Rect(0, 0, 0, 0));
        }

        public static int GetControlID(int hint, FocusType focusType, Rect rect)
        {
            return GetControlID_Injected(hint, focusType, ref rect);
        }

        // The rect with its corners on whole pixels of the device target being drawn.
        public static Rect AlignRectToDevice(Rect rect)
        {
            int widthInPixels, heightInPixels;
            return AlignRectToDevice(rect, out widthInPixels, out heightInPixels);
        }

        public static Rect AlignRectToDevice(Rect rect, out int widthInPixels, out int heightInPixels)
        {
            Rect result;
            AlignRectToDevice_Injected(ref rect, out widthInPixels, out heightInPixels, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void AlignRectToDevice_Injected(ref Rect rect, out int widthInPixels, out int heightInPixels, out Rect ret);

        // The control that holds the mouse, 0 for none.
        public static int hotControl
        {
            get { return Internal_GetHotControl(); }
            set { Internal_SetHotControl(value); }
        }

        // The control with keyboard focus, 0 for none.
        public static int keyboardControl
        {
            get { return Internal_GetKeyboardControl(); }
        }

        // The per-control state object of that type, made on first request.
        public static object StateForControl(Type t, int controlID)
        {
            return ControlStateStore.StateForControl(t, controlID);
        }

        // The built-in skin of the pass's skin mode; null when there is none.
        internal static GUISkin GetDefaultSkin()
        {
            return Internal_GetDefaultSkin(s_SkinMode) as GUISkin;
        }

        // Leaves the GUI code of the running pass at once.
        public static void ExitGUI()
        {
            guiIsExiting = true;
            throw new ExitGUIException();
        }

        // Controls and layout calls made outside an OnGUI call throw before they touch anything.
        internal static void RequireOnGUI()
        {
            if (guiDepth <= 0)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
        }

        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            ResetGlobalState();
            if (useGUILayout != 0)
                GUILayoutUtility.BeginPass(instanceID);
        }

        static void ResetGlobalState()
        {
            GUI.s_Skin = null;
            guiIsExiting = false;
            GUI.changed = false;
        }

        internal static void EndGUI(int layoutType)
        {
            try
            {
                if (layoutType != 0 && Event.current != null && Event.current.type == EventType.Layout)
                {
                    if (layoutType == 1)
                        GUILayoutUtility.LayoutTopLevel();
                    else if (layoutType == 2)
                        GUILayoutUtility.LayoutTopLevelToScreen();
                }
                GUILayoutUtility.SelectCache(s_OriginalID, false);
                GUIContent.ResetScratch();
            }
            finally
            {
                Internal_ExitGUI();
            }
        }

        // True when the exception is the GUI's own exit request (also when a reflection call
        // wrapped it): the pass then ends without a report.
        internal static bool EndGUIFromException(Exception exception)
        {
            Internal_ExitGUI();
            return IsExitGUIException(exception);
        }

        internal static bool EndContainerGUIFromException(Exception exception)
        {
            return endContainerGUIFromException != null && endContainerGUIFromException(exception);
        }

        internal static bool ProcessEvent(int instanceID, IntPtr nativeEventPtr)
        {
            return processEvent != null && processEvent(instanceID, nativeEventPtr);
        }

        internal static void MarkGUIChanged()
        {
            if (guiChanged != null)
                guiChanged();
        }

        internal static void TakeCapture()
        {
            if (takeCapture != null)
                takeCapture();
        }

        internal static void RemoveCapture()
        {
            if (releaseCapture != null)
                releaseCapture();
        }

        static bool IsExitGUIException(Exception exception)
        {
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetControlID_Injected(int hint, FocusType focusType, ref Rect rect);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetHotControl();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetHotControl(int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetKeyboardControl();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ExitGUI();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object Internal_GetDefaultSkin(int skinMode);
    }
}
