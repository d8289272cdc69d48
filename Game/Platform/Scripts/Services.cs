using System;
using System.Collections;

// A record the cloud stores can carry: its key and its text form.
public interface ISaveable
{
    string Key { get; }
    string Data();
    void Apply(string text);
}

namespace Platform
{
    public interface IPlatformService
    {
        string Name { get; }
    }

    public interface ILogger : IPlatformService
    {
        void Log(object message);
        void LogFormat(string format, params object[] args);
        void LogWarning(object message);
        void LogWarningFormat(string format, params object[] args);
        void LogError(object message);
        void LogErrorFormat(string format, params object[] args);
        void LogException(Exception exception);
        void Assert(bool condition, object message);
        void AssertFormat(bool condition, string format, params object[] args);
    }

    public interface IFileManager : IPlatformService
    {
        bool Exists(string name);
        string Read(string name);
        void Write(string name, string text);
        void Delete(string name);
        // Moves a file to a new name, replacing what is there; failures are logged, not raised.
        void Rename(string name, string newName);
    }

    public interface ICloudStore : IPlatformService
    {
        bool IsAvailable { get; }
        void Initialize(Action success, Action<string> failure);
        void Load(ISaveable record, Action success, Action<string> failure);
        void Save(ISaveable record, Action success, Action<string> failure);
    }

    public interface ILocale : IPlatformService
    {
        int Language { get; }
    }

    public interface IInitializer : IPlatformService
    {
        IEnumerator Initialize();
        Action Completion();
    }
}
