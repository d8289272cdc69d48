using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using Platform;

namespace PlatformTests
{
    // Test assets, made and wired as deserialization would: serialized fields set, then the
    // references told that they were deserialized.
    public static class Assets
    {
        public static T Make<T>() where T : ScriptableObject
        {
            return ScriptableObject.CreateInstance<T>();
        }

        public static R Ref<R>(KestuEngine.Object target) where R : Reference, new()
        {
            var reference = new R();
            Set(reference, "target", target);
            ((ISerializationCallbackReceiver)reference).OnAfterDeserialize();
            return reference;
        }

        public static void Set(object owner, string field, object value)
        {
            for (Type type = owner.GetType(); type != null; type = type.BaseType)
            {
                FieldInfo info = type.GetField(field, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly);
                if (info != null)
                {
                    info.SetValue(owner, value);
                    return;
                }
            }
            throw new ArgumentException("No field " + field + " in " + owner.GetType());
        }

        // The engine's enable callback of a data asset, again after wiring.
        public static void Enable(ScriptableObject asset)
        {
            asset.GetType().GetMethod("OnEnable", BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public).Invoke(asset, null);
        }

        // A scene's services component with the given assets (null leaves a role empty).
        public static Platform.PlatformServices Services(KestuEngine.Object logger, KestuEngine.Object fileManager = null,
            KestuEngine.Object cloudStore = null, KestuEngine.Object locale = null)
        {
            var services = new GameObject("Services").AddComponent<Platform.PlatformServices>();
            Set(services, "logger", Ref<LoggerReference>(logger));
            Set(services, "fileManager", Ref<FileManagerReference>(fileManager));
            Set(services, "cloudStore", Ref<CloudStoreReference>(cloudStore));
            Set(services, "locale", Ref<LocaleReference>(locale));
            return services;
        }
    }

    // A logger that keeps each call as "<operation>|<text>[|<arguments>]".
    public class RecordingLogger : ScriptableObject, Platform.ILogger
    {
        public readonly List<string> Lines = new List<string>();

        public string Name { get { return GetType().Name; } }

        void Add(string operation, object text, object[] args = null)
        {
            Lines.Add(operation + "|" + text + (args != null ? "|" + string.Join(",", Array.ConvertAll(args, a => "" + a)) : ""));
        }

        public void Log(object message) { Add("Log", message); }
        public void LogFormat(string format, params object[] args) { Add("LogFormat", format, args); }
        public void LogWarning(object message) { Add("LogWarning", message); }
        public void LogWarningFormat(string format, params object[] args) { Add("LogWarningFormat", format, args); }
        public void LogError(object message) { Add("LogError", message); }
        public void LogErrorFormat(string format, params object[] args) { Add("LogErrorFormat", format, args); }
        public void LogException(Exception exception) { Add("LogException", exception.Message); }
        public void Assert(bool condition, object message) { Add("Assert", condition + " " + message); }
        public void AssertFormat(bool condition, string format, params object[] args) { Add("AssertFormat", condition + " " + format, args); }
    }

    // Files under a test's own folder, through a native manager's body format, with every write
    // noted by name.
    public class ScratchFileManager : ScriptableObject, Platform.IFileManager
    {
        public string Folder;
        public FileManagerNative Body;
        public readonly List<string> Writes = new List<string>();

        public string Name { get { return GetType().Name; } }

        string PathOf(string name) { return System.IO.Path.Combine(Folder, name); }

        public bool Exists(string name) { return Body.ExistsAt(PathOf(name)); }
        public string Read(string name) { return Body.ReadAt(PathOf(name)); }
        public void Delete(string name) { Body.DeleteAt(PathOf(name)); }
        public void Rename(string name, string newName) { Body.RenameAt(PathOf(name), PathOf(newName)); }

        public void Write(string name, string text)
        {
            Writes.Add(name);
            Body.WriteAt(PathOf(name), text);
        }
    }
}
