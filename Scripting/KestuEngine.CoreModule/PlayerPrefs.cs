using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // Raised when the store refuses a value; the user defaults never do.
    public sealed class PlayerPrefsException : Exception
    {
        public PlayerPrefsException(string error) : base(error) {}
    }

    // Small values kept between runs in the device's user defaults. Each value keeps its kind:
    // a getter of another kind answers its default. Keys have every '@' read as '_'.
    public class PlayerPrefs
    {
        const string SetFailed = "Could not store preference value";

        public static void SetInt(string key, int value) { if (!TrySetInt(key, value)) throw new PlayerPrefsException(SetFailed); }
        public static void SetFloat(string key, float value) { if (!TrySetFloat(key, value)) throw new PlayerPrefsException(SetFailed); }
        public static void SetString(string key, string value) { if (!TrySetSetString(key, value)) throw new PlayerPrefsException(SetFailed); }
        public static int GetInt(string key) { return GetInt(key, 0); }
        public static float GetFloat(string key) { return GetFloat(key, 0.0f); }
        public static string GetString(string key) { return GetString(key, ""); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool TrySetInt(string key, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool TrySetFloat(string key, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool TrySetSetString(string key, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetInt(string key, int defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetFloat(string key, float defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetString(string key, string defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasKey(string key);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DeleteKey(string key);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DeleteAll();
    }
}
