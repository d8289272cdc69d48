using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // Small values kept between runs in the device's user defaults.
    public class PlayerPrefs
    {
        public static void SetInt(string key, int value) { TrySetInt(key, value); }
        public static void SetFloat(string key, float value) { TrySetFloat(key, value); }
        public static void SetString(string key, string value) { TrySetSetString(key, value); }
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
