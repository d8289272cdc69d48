using KestuEngine;

namespace Platform
{
    // Picks one of four references by the running platform when the asset is enabled. The serialized
    // slots live in the concrete assets, typed with the role's concrete reference class.
    public abstract class PlatformSelector<T> : ScriptableObject, IPlatformService where T : class, IPlatformService
    {
        protected abstract Reference<T> DefaultValue { get; }
        protected abstract Reference<T> HostValue { get; }
        protected abstract Reference<T> AndroidValue { get; }
        protected abstract Reference<T> IosValue { get; }

        protected Reference<T> Target { get; private set; }

        public Reference<T> Current
        {
            get
            {
                Reference<T> picked;
                switch (Application.platform)
                {
                    case 0: case 7: case 16: picked = HostValue; break;
                    case 8: picked = IosValue; break;
                    case 11: picked = AndroidValue; break;
                    default: return DefaultValue;
                }
                return picked ?? DefaultValue;
            }
        }

        public string Name { get { return string.Format("Platform({0})", Current.Value.Name); } }

        protected virtual void OnEnable()
        {
            Target = Current;
        }
    }

    // The player always serves the runtime reference; the preview one is for the editor.
    public abstract class Previewable<T> : ScriptableObject, IPlatformService where T : class, IPlatformService
    {
        protected abstract Reference<T> Preview { get; }
        protected abstract Reference<T> Runtime { get; }

        protected Reference<T> Target { get { return Runtime; } }

        public string Name { get { return string.Format("Previewable({0})", Target.Value.Name); } }
    }

    // Forwards to an inner service and logs through a channel named after it.
    public abstract class Decorator<T> : ScriptableObject, IPlatformService where T : class, IPlatformService
    {
        [SerializeField] protected bool logContents;

        LogChannel channel;

        protected abstract Reference<T> Inner { get; }

        protected LogChannel Log
        {
            get
            {
                if (channel == null)
                    channel = new LogChannel((IPlatformService)Inner);
                return channel;
            }
        }

        public string Name { get { return string.Format("Logged({0})", Inner.Value.Name); } }

        protected void LogMessage(object message) { Log.Log(message); }
        protected void LogFormat(string format, params object[] args) { Log.LogFormat(format, args); }
        protected void LogWarning(object message) { Log.LogWarning(message); }
        protected void LogWarningFormat(string format, params object[] args) { Log.LogWarningFormat(format, args); }
        protected void LogError(object message) { Log.LogError(message); }
        protected void LogErrorFormat(string format, params object[] args) { Log.LogErrorFormat(format, args); }
    }
}
