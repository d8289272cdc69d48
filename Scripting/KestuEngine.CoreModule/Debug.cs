using System;
using System.Globalization;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;

namespace KestuEngine
{
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4
    }

    // Where a logger's messages go.
    public interface ILogOutput
    {
        void LogFormat(LogType logType, Object context, string format, params object[] args);
        void LogException(Exception exception, Object context);
    }

    public interface IScriptLogger : ILogOutput
    {
        void Log(LogType logType, object message);
        void Log(LogType logType, object message, Object context);
        void LogFormat(LogType logType, string format, params object[] args);
        ILogOutput output { get; set; }
        bool enabled { get; set; }
        LogType filter { get; set; }
        bool IsLogTypeAllowed(LogType logType);
    }

    // Filters by log type and hands what passes to its output.
    public class ScriptLogger : IScriptLogger
    {
        const string kNullText = "Null";
        const string kTagFormat = "{0}";

        public ScriptLogger(ILogOutput output)
        {
            this.output = output;
            enabled = true;
            filter = LogType.Log;
        }

        public ILogOutput output { get; set; }
        public bool enabled { get; set; }
        public LogType filter { get; set; }

        public bool IsLogTypeAllowed(LogType logType)
        {
            if (!enabled)
                return false;
            if (logType == LogType.Exception)
                return true;
            return filter != LogType.Exception && logType <= filter;
        }

        static string GetString(object message)
        {
            if (message == null)
                return kNullText;
            IFormattable formattable = message as IFormattable;
            if (formattable != null)
                return formattable.ToString(null, CultureInfo.InvariantCulture);
            return message.ToString();
        }

        public void Log(LogType logType, object message)
        {
            if (IsLogTypeAllowed(logType))
                output.LogFormat(logType, null, kTagFormat, new object[] { GetString(message) });
        }

        public void Log(LogType logType, object message, Object context)
        {
            if (IsLogTypeAllowed(logType))
                output.LogFormat(logType, context, kTagFormat, new object[] { GetString(message) });
        }

        public void LogFormat(LogType logType, string format, params object[] args)
        {
            if (IsLogTypeAllowed(logType))
                output.LogFormat(logType, null, format, args);
        }

        public void LogFormat(LogType logType, Object context, string format, params object[] args)
        {
            if (IsLogTypeAllowed(logType))
                output.LogFormat(logType, context, format, args);
        }

        public void LogException(Exception exception, Object context)
        {
            if (enabled)
                output.LogException(exception, context);
        }
    }

    // The scripts' log: one logger for the process, over the engine's central log.
    public static class Debug
    {
        static readonly IScriptLogger s_Logger = new ScriptLogger(new DebugLogHandler());

        public static IScriptLogger logger { get { return s_Logger; } }

        public static void Log(object message) { logger.Log(LogType.Log, message); }
        public static void Log(object message, Object context) { logger.Log(LogType.Log, message, context); }
        public static void LogFormat(string format, params object[] args) { logger.LogFormat(LogType.Log, format, args); }
        public static void LogFormat(Object context, string format, params object[] args) { logger.LogFormat(LogType.Log, context, format, args); }
        public static void LogError(object message) { logger.Log(LogType.Error, message); }
        public static void LogError(object message, Object context) { logger.Log(LogType.Error, message, context); }
        public static void LogErrorFormat(string format, params object[] args) { logger.LogFormat(LogType.Error, format, args); }
        public static void LogErrorFormat(Object context, string format, params object[] args) { logger.LogFormat(LogType.Error, context, format, args); }
        public static void LogWarning(object message) { logger.Log(LogType.Warning, message); }
        public static void LogWarning(object message, Object context) { logger.Log(LogType.Warning, message, context); }
        public static void LogWarningFormat(string format, params object[] args) { logger.LogFormat(LogType.Warning, format, args); }
        public static void LogWarningFormat(Object context, string format, params object[] args) { logger.LogFormat(LogType.Warning, context, format, args); }
        public static void LogException(Exception exception) { logger.LogException(exception, null); }
        public static void LogException(Exception exception, Object context) { logger.LogException(exception, context); }
        public static void LogAssertion(object message) { logger.Log(LogType.Assert, message); }
    }

    // The standard log output: the engine's central log.
    internal sealed class DebugLogHandler : ILogOutput
    {
        public void LogFormat(LogType logType, Object context, string format, params object[] args)
        {
            Internal_Log(logType, string.Format(format, args), context);
        }

        public void LogException(Exception exception, Object context)
        {
            if (exception == null)
                throw new ArgumentNullException("exception");
            Internal_LogException(exception, context);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);
    }

    // The runtime's standard output once scripting starts: console writes reach the engine
    // console unchanged, without a log entry.
    internal sealed class KestuLogWriter : TextWriter
    {
        public static void Init()
        {
            Console.SetOut(new KestuLogWriter());
        }

        public override Encoding Encoding { get { return Encoding.UTF8; } }

        public override void Write(char value)
        {
            WriteStringToKestuLogImpl(value.ToString());
        }

        public override void Write(string value)
        {
            WriteStringToKestuLog(value);
        }

        public override void Write(char[] buffer, int index, int count)
        {
            WriteStringToKestuLogImpl(new string(buffer, index, count));
        }

        public static void WriteStringToKestuLog(string text)
        {
            if (text != null)
                WriteStringToKestuLogImpl(text);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void WriteStringToKestuLogImpl(string text);
    }

    // The start-up hook the engine calls once the scripting runtime is up.
    internal static class ClassLibraryInitializer
    {
        static void Init()
        {
            KestuLogWriter.Init();
        }
    }

    // Exceptions nothing caught: their chain is logged, then the engine is told.
    internal static class UnhandledExceptionHandler
    {
        static UnhandledExceptionEventHandler s_Handler;

        static void RegisterUECatcher()
        {
            if (s_Handler == null)
                s_Handler = new UnhandledExceptionEventHandler(OnUnhandledException);
            AppDomain.CurrentDomain.UnhandledException += s_Handler;
        }

        static void OnUnhandledException(object sender, UnhandledExceptionEventArgs args)
        {
            Exception exception = args.ExceptionObject as Exception;
            if (exception == null)
            {
                iOSNativeUnhandledExceptionHandler(null, null, null);
                return;
            }
            LogExceptionChain(exception);
            iOSNativeUnhandledExceptionHandler(exception.GetType().Name, exception.Message, exception.StackTrace);
        }

        internal static void LogExceptionChain(Exception exception)
        {
            for (; exception != null; exception = exception.InnerException)
                Debug.LogException(exception);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void iOSNativeUnhandledExceptionHandler(string managedExceptionType, string managedExceptionMessage, string managedExceptionStack);
    }
}
