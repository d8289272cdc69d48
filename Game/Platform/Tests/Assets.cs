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

        // A scene's services component whose logger is the given asset.
        public static Platform.PlatformServices Services(KestuEngine.Object logger)
        {
            var services = new GameObject("Services").AddComponent<Platform.PlatformServices>();
            Set(services, "logger", Ref<LoggerReference>(logger));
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
}
