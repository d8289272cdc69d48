using System;

namespace Platform
{
    // Prefixes an owner's messages and hands them to whichever logger the services hold at the
    // moment of the call, so a channel made before the services exist works once they do.
    public class LogChannel
    {
        readonly string prefix;

        public string Tag { get; private set; }

        public LogChannel(string ownerName)
        {
            Tag = "[" + ownerName + "]";
            prefix = ownerName + ": ";
        }

        public LogChannel(object owner) : this(owner.GetType().Name) {}

        public LogChannel(IPlatformService owner) : this(owner.Name) {}

        public void Log(object message) { PlatformServices.Logger.Log(prefix + message); }
        public void LogFormat(string format, params object[] args) { PlatformServices.Logger.LogFormat(prefix + format, args); }
        public void LogWarning(object message) { PlatformServices.Logger.LogWarning(prefix + message); }
        public void LogWarningFormat(string format, params object[] args) { PlatformServices.Logger.LogWarningFormat(prefix + format, args); }
        public void LogError(object message) { PlatformServices.Logger.LogError(prefix + message); }
        public void LogErrorFormat(string format, params object[] args) { PlatformServices.Logger.LogErrorFormat(prefix + format, args); }
        public void Assert(bool condition, object message) { PlatformServices.Logger.Assert(condition, prefix + message); }
        public void AssertFormat(bool condition, string format, params object[] args) { PlatformServices.Logger.AssertFormat(condition, prefix + format, args); }

        public void LogException(Exception exception)
        {
            LogErrorFormat("{0}: {1}", exception.GetType().Name, exception.Message);
        }
    }
}
