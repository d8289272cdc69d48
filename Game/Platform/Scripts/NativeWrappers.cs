using System;
using KestuEngine;

namespace Platform.Native
{
    [CreateAssetMenu(menuName = "Platform/Native/CloudStorePlatform")]
    public class CloudStorePlatform : PlatformSelector<ICloudStore>, ICloudStore
    {
        [SerializeField] CloudStoreReference defaultValue;
        [SerializeField] CloudStoreReference hostValue;
        [SerializeField] CloudStoreReference androidValue;
        [SerializeField] CloudStoreReference iosValue;

        protected override Reference<ICloudStore> DefaultValue { get { return defaultValue; } }
        protected override Reference<ICloudStore> HostValue { get { return hostValue; } }
        protected override Reference<ICloudStore> AndroidValue { get { return androidValue; } }
        protected override Reference<ICloudStore> IosValue { get { return iosValue; } }

        public bool IsAvailable { get { return Target.Value.IsAvailable; } }
        public void Initialize(Action success, Action<string> failure) { Target.Value.Initialize(success, failure); }
        public void Load(ISaveable record, Action success, Action<string> failure) { Target.Value.Load(record, success, failure); }
        public void Save(ISaveable record, Action success, Action<string> failure) { Target.Value.Save(record, success, failure); }
    }

    [CreateAssetMenu(menuName = "Platform/Native/LoggerPlatform")]
    public class LoggerPlatform : PlatformSelector<ILogger>, ILogger
    {
        [SerializeField] LoggerReference defaultValue;
        [SerializeField] LoggerReference hostValue;
        [SerializeField] LoggerReference androidValue;
        [SerializeField] LoggerReference iosValue;

        protected override Reference<ILogger> DefaultValue { get { return defaultValue; } }
        protected override Reference<ILogger> HostValue { get { return hostValue; } }
        protected override Reference<ILogger> AndroidValue { get { return androidValue; } }
        protected override Reference<ILogger> IosValue { get { return iosValue; } }

        public void Log(object message) { Target.Value.Log(message); }
        public void LogFormat(string format, params object[] args) { Target.Value.LogFormat(format, args); }
        public void LogWarning(object message) { Target.Value.LogWarning(message); }
        public void LogWarningFormat(string format, params object[] args) { Target.Value.LogWarningFormat(format, args); }
        public void LogError(object message) { Target.Value.LogError(message); }
        public void LogErrorFormat(string format, params object[] args) { Target.Value.LogErrorFormat(format, args); }
        public void LogException(Exception exception) { Target.Value.LogException(exception); }
        public void Assert(bool condition, object message) { Target.Value.Assert(condition, message); }
        public void AssertFormat(bool condition, string format, params object[] args) { Target.Value.AssertFormat(condition, format, args); }
    }

    [CreateAssetMenu(menuName = "Platform/Native/CloudStorePreviewable")]
    public class CloudStorePreviewable : Previewable<ICloudStore>, ICloudStore
    {
        [SerializeField] CloudStoreReference preview;
        [SerializeField] CloudStoreReference runtime;

        protected override Reference<ICloudStore> Preview { get { return preview; } }
        protected override Reference<ICloudStore> Runtime { get { return runtime; } }

        public bool IsAvailable { get { return Target.Value.IsAvailable; } }
        public void Initialize(Action success, Action<string> failure) { Target.Value.Initialize(success, failure); }
        public void Load(ISaveable record, Action success, Action<string> failure) { Target.Value.Load(record, success, failure); }
        public void Save(ISaveable record, Action success, Action<string> failure) { Target.Value.Save(record, success, failure); }
    }

    [CreateAssetMenu(menuName = "Platform/Native/FileManagerPreviewable")]
    public class FileManagerPreviewable : Previewable<IFileManager>, IFileManager
    {
        [SerializeField] FileManagerReference preview;
        [SerializeField] FileManagerReference runtime;

        protected override Reference<IFileManager> Preview { get { return preview; } }
        protected override Reference<IFileManager> Runtime { get { return runtime; } }

        public bool Exists(string name) { return Target.Value.Exists(name); }
        public string Read(string name) { return Target.Value.Read(name); }
        public void Write(string name, string text) { Target.Value.Write(name, text); }
        public void Delete(string name) { Target.Value.Delete(name); }
        public void Rename(string name, string newName) { Target.Value.Rename(name, newName); }
    }
}
