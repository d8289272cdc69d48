using System;
using System.IO;
using System.Text;
using KestuEngine;

namespace Platform
{
    public abstract class LoggerBase : ScriptableObject, ILogger
    {
        public string Name { get { return GetType().Name; } }

        public abstract void Log(object message);
        public abstract void LogFormat(string format, params object[] args);
        public abstract void LogWarning(object message);
        public abstract void LogWarningFormat(string format, params object[] args);
        public abstract void LogError(object message);
        public abstract void LogErrorFormat(string format, params object[] args);
        public abstract void LogException(Exception exception);
        public abstract void Assert(bool condition, object message);
        public abstract void AssertFormat(bool condition, string format, params object[] args);
    }
}

namespace Platform.Native
{
    // Writes through the engine's own log; assertions are not forwarded.
    [CreateAssetMenu(menuName = "Platform/Native/Logger")]
    public class Logger : LoggerBase
    {
        public override void Log(object message) { Debug.Log(message); }
        public override void LogFormat(string format, params object[] args) { Debug.LogFormat(format, args); }
        public override void LogWarning(object message) { Debug.LogWarning(message); }
        public override void LogWarningFormat(string format, params object[] args) { Debug.LogWarningFormat(format, args); }
        public override void LogError(object message) { Debug.LogError(message); }
        public override void LogErrorFormat(string format, params object[] args) { Debug.LogErrorFormat(format, args); }
        public override void LogException(Exception exception) { Debug.LogException(exception); }
        public override void Assert(bool condition, object message) {}
        public override void AssertFormat(bool condition, string format, params object[] args) {}
    }

    // Lines into a file that every run starts afresh; write errors reach the caller.
    [CreateAssetMenu(menuName = "Platform/Native/LoggerFile")]
    public class LoggerFile : LoggerBase
    {
        const string Separator = "----------------------------------------";
        const string WarningPrefix = "Warning: ";
        const string ErrorPrefix = "Error: ";
        const string AssertionPrefix = "Assertion failed: ";

        [SerializeField] string fileName = "Log.txt";
        [SerializeField] bool relativeToPersistentData = true;

        [NonSerialized] TextWriter writer;

        protected virtual void OnEnable()
        {
            Open();
        }

        // An unloaded asset lets its file go (the runtime refuses a second writer in-process).
        protected virtual void OnDisable()
        {
            if (writer != null)
                writer.Dispose();
            writer = null;
        }

        void Open()
        {
            OnDisable();
            try
            {
                string path = relativeToPersistentData ? Path.Combine(Application.persistentDataPath, fileName) : fileName;
                Debug.LogFormat("The file logger writes into {0}", Path.GetDirectoryName(path));
                var stream = new FileStream(path, FileMode.Create, FileAccess.Write, FileShare.Read, 8192);
                writer = new StreamWriter(stream, new UTF8Encoding(false));
            }
            catch (Exception e)
            {
                Debug.LogErrorFormat("The file logger could not open its file ({0})", e.GetType().Name);
                Debug.LogException(e);
                writer = null;
            }
            Debug.LogWarningFormat("{0} is logging", GetType().Name);
            Log(Separator);
            LogFormat("Log started {0:yyyy-MM-dd HH:mm:ss}", DateTime.Now);
            Log(Separator);
        }

        void WriteLine(string text)
        {
            if (writer == null)
                return;
            writer.Write(text);
            writer.Write("\n");
            writer.Flush();
        }

        void WriteLineFormat(string format, object[] args)
        {
            if (writer != null)
                WriteLine(string.Format(format, args));
        }

        public override void Log(object message) { WriteLine("" + message); }
        public override void LogFormat(string format, params object[] args) { WriteLineFormat(format, args); }
        public override void LogWarning(object message) { WriteLine(WarningPrefix + message); }
        public override void LogWarningFormat(string format, params object[] args) { WriteLineFormat(WarningPrefix + format, args); }
        public override void LogError(object message) { WriteLine(ErrorPrefix + message); }
        public override void LogErrorFormat(string format, params object[] args) { WriteLineFormat(ErrorPrefix + format, args); }

        public override void LogException(Exception exception)
        {
            LogErrorFormat("{0}: {1}\n{2}", exception.GetType().Name, exception.Message, exception.StackTrace);
        }

        public override void Assert(bool condition, object message)
        {
            if (!condition)
                LogError(AssertionPrefix + message);
        }

        public override void AssertFormat(bool condition, string format, params object[] args)
        {
            if (!condition)
                LogErrorFormat(AssertionPrefix + format, args);
        }
    }

    // Takes over the engine's script log handler and listens to the engine's log, so that every
    // message reaches the inner logger. An inner logger that writes through the engine's log would
    // come back here: a message that re-enters on the same thread is dropped.
    [CreateAssetMenu(menuName = "Platform/Native/LoggerKestuWrapper")]
    public class LoggerKestuWrapper : ScriptableObject, ILogger, ILogOutput
    {
        const string ExceptionPrefix = "Exception: ";
        const string OtherTypeFormat = "{0}: {1}";
        const string MessageFormat = "{0}\n{1}";

        [SerializeField] LoggerReference inner;

        [NonSerialized] ILogOutput savedHandler;

        [ThreadStatic] static bool forwarding;

        public string Name { get { return GetType().Name; } }

        protected virtual void OnEnable() { Subscribe(true); }

        protected virtual void OnDisable() { Subscribe(false); }

        void Subscribe(bool add)
        {
            if (savedHandler == null)
                savedHandler = Debug.logger.output;
            Debug.logger.output = add ? this : savedHandler;
            if (add)
                Application.logMessageReceived += OnLogMessage;
            else
                Application.logMessageReceived -= OnLogMessage;
        }

        void OnLogMessage(string message, string stackTrace, LogType type)
        {
            ((ILogOutput)this).LogFormat(type, null, MessageFormat, message, stackTrace);
        }

        void ILogOutput.LogFormat(LogType logType, KestuEngine.Object context, string format, params object[] args)
        {
            switch (logType)
            {
                case LogType.Log: Forward(logger => logger.LogFormat(format, args)); break;
                case LogType.Warning: Forward(logger => logger.LogWarningFormat(format, args)); break;
                case LogType.Error:
                case LogType.Assert: Forward(logger => logger.LogErrorFormat(format, args)); break;
                case LogType.Exception: Forward(logger => logger.LogErrorFormat(ExceptionPrefix + format, args)); break;
                default:
                    string text = string.Format(OtherTypeFormat, logType.ToString().ToUpperInvariant(), format);
                    Forward(logger => logger.LogFormat(text, args));
                    break;
            }
        }

        void ILogOutput.LogException(Exception exception, KestuEngine.Object context) { Forward(logger => logger.LogException(exception)); }

        public void Log(object message) { Forward(logger => logger.Log(message)); }
        public void LogFormat(string format, params object[] args) { Forward(logger => logger.LogFormat(format, args)); }
        public void LogWarning(object message) { Forward(logger => logger.LogWarning(message)); }
        public void LogWarningFormat(string format, params object[] args) { Forward(logger => logger.LogWarningFormat(format, args)); }
        public void LogError(object message) { Forward(logger => logger.LogError(message)); }
        public void LogErrorFormat(string format, params object[] args) { Forward(logger => logger.LogErrorFormat(format, args)); }
        public void LogException(Exception exception) { Forward(logger => logger.LogException(exception)); }
        public void Assert(bool condition, object message) { Forward(logger => logger.Assert(condition, message)); }
        public void AssertFormat(bool condition, string format, params object[] args) { Forward(logger => logger.AssertFormat(condition, format, args)); }

        void Forward(Action<ILogger> call)
        {
            if (forwarding)
                return;
            forwarding = true;
            try
            {
                call(inner.Value);
            }
            finally
            {
                forwarding = false;
            }
        }
    }
}

namespace Platform.Null
{
    [CreateAssetMenu(menuName = "Platform/Null/Logger")]
    public class Logger : LoggerBase
    {
        public override void Log(object message) {}
        public override void LogFormat(string format, params object[] args) {}
        public override void LogWarning(object message) {}
        public override void LogWarningFormat(string format, params object[] args) {}
        public override void LogError(object message) {}
        public override void LogErrorFormat(string format, params object[] args) {}
        public override void LogException(Exception exception) {}
        public override void Assert(bool condition, object message) {}
        public override void AssertFormat(bool condition, string format, params object[] args) {}
    }
}
