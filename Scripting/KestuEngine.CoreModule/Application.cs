using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // The player's life cycle as scripts hear of it; the native player calls the static methods.
    public class Application
    {
        public static extern int platform { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string persistentDataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int systemLanguage { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit(int exitCode);

        public static void Quit()
        {
            Quit(0);
        }

        public delegate void LogCallback(string condition, string stackTrace, LogType type);
        static LogCallback s_LogCallbackHandler;
        static LogCallback s_LogCallbackHandlerThreaded;

        // The engine forwards its log records only while someone listens.
        public static event LogCallback logMessageReceived
        {
            add { s_LogCallbackHandler += value; SetLogCallbackDefined(true); }
            remove { s_LogCallbackHandler -= value; }
        }

        public static event LogCallback logMessageReceivedThreaded
        {
            add { s_LogCallbackHandlerThreaded += value; SetLogCallbackDefined(true); }
            remove { s_LogCallbackHandlerThreaded -= value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetLogCallbackDefined(bool defined);

        public delegate void LowMemoryCallback();
        public static event LowMemoryCallback lowMemory;
        public static event Action<bool> focusChanged;
        // Every handler is asked; the player quits whatever they answer.
        public static event Func<bool> wantsToQuit;
        public static event Action quitting;

        static void CallLowMemory()
        {
            LowMemoryCallback handler = lowMemory;
            if (handler != null)
                handler();
        }

        static void InvokeFocusChanged(bool focus)
        {
            Action<bool> handler = focusChanged;
            if (handler != null)
                handler(focus);
        }

        static bool Internal_ApplicationWantsToQuit()
        {
            Func<bool> handler = wantsToQuit;
            if (handler == null)
                return true;
            bool quit = true;
            foreach (Func<bool> each in handler.GetInvocationList())
                if (!each())
                    quit = false;
            return quit;
        }

        // The native log forwards here while scripts listen.
        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                LogCallback handler = s_LogCallbackHandler;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            LogCallback threaded = s_LogCallbackHandlerThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, type);
        }

        // Once per frame from the frame loop; the ordered before-render list joins with it.
        static void InvokeOnBeforeRender()
        {
        }

        static void Internal_ApplicationQuit()
        {
            Action handler = quitting;
            if (handler != null)
                handler();
        }
    }
}
