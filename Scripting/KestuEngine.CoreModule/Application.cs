using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using KestuEngine.Events;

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

        // The player never runs inside an authoring tool.
        public static bool isEditor { get { return false; } }

        // Recorded now; the engine quits after the current frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit(int exitCode);

        public static void Quit()
        {
            Quit(0);
        }

        public delegate void LogCallback(string condition, string stackTrace, LogType type);
        public delegate void LowMemoryCallback();

        // Plain static references: subscribing is a main-thread operation, and the log forwarder's
        // reads on other threads see either the old or the new delegate.
        static LogCallback s_LogMessageReceived;
        static LogCallback s_ThreadedLogMessageReceived;
        static LogCallback s_DeprecatedLogHandler;

        // The engine forwards its log records from the first subscription on; removals never
        // switch forwarding off.
        public static event LogCallback logMessageReceived
        {
            add { s_LogMessageReceived = (LogCallback)Delegate.Combine(s_LogMessageReceived, value); SetLogCallbackDefined(true); }
            remove { s_LogMessageReceived = (LogCallback)Delegate.Remove(s_LogMessageReceived, value); }
        }

        public static event LogCallback threadedLogMessageReceived
        {
            add { s_ThreadedLogMessageReceived = (LogCallback)Delegate.Combine(s_ThreadedLogMessageReceived, value); SetLogCallbackDefined(true); }
            remove { s_ThreadedLogMessageReceived = (LogCallback)Delegate.Remove(s_ThreadedLogMessageReceived, value); }
        }

        // One handler at a time; null only takes the previous one away.
        public static void RegisterLogCallback(LogCallback handler)
        {
            RegisterLogCallback(handler, false);
        }

        static void RegisterLogCallback(LogCallback handler, bool threaded)
        {
            if (s_DeprecatedLogHandler != null)
            {
                logMessageReceived -= s_DeprecatedLogHandler;
                threadedLogMessageReceived -= s_DeprecatedLogHandler;
            }
            s_DeprecatedLogHandler = handler;
            if (handler == null)
                return;
            if (threaded)
                threadedLogMessageReceived += handler;
            else
                logMessageReceived += handler;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetLogCallbackDefined(bool defined);

        public static event LowMemoryCallback lowMemory;
        public static event Action<bool> focusChanged;
        public static event Func<bool> wantsToQuit;
        public static event Action applicationQuit;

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

        // The first handler that answers false cancels the quit and the later ones are not asked;
        // a handler that throws is logged and counts as agreeing.
        static bool Internal_ApplicationWantsToQuit()
        {
            Func<bool> handler = wantsToQuit;
            if (handler == null)
                return true;
            foreach (Delegate each in handler.GetInvocationList())
            {
                Func<bool> ask = (Func<bool>)each;
                try
                {
                    if (!ask())
                        return false;
                }
                catch (Exception exception)
                {
                    Debug.LogException(exception);
                }
            }
            return true;
        }

        // The native log forwards here while forwarding is on. A message logged on another thread
        // reaches only the threaded handlers, on that thread.
        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                LogCallback handler = s_LogMessageReceived;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            LogCallback threaded = s_ThreadedLogMessageReceived;
            if (threaded != null)
                threaded(logString, stackTrace, type);
        }

        // Once per frame from the frame loop.
        static void InvokeOnBeforeRender()
        {
            BeforeRenderCallbackList.Invoke();
        }

        static void Internal_ApplicationQuit()
        {
            Action handler = applicationQuit;
            if (handler != null)
                handler();
        }
    }

    // Callbacks run before every frame renders, in the list's order.
    static class BeforeRenderCallbackList
    {
        internal struct BeforeRenderBlock
        {
            internal int order;
            internal EventAction callback;
        }

        static readonly List<BeforeRenderBlock> s_Blocks = new List<BeforeRenderBlock>();

        // The count is read again before every step, so an entry added by a callback runs too.
        internal static void Invoke()
        {
            lock (s_Blocks)
            {
                for (int i = 0; i < s_Blocks.Count; ++i)
                {
                    EventAction callback = s_Blocks[i].callback;
                    if (callback != null)
                        callback();
                }
            }
        }
    }
}
