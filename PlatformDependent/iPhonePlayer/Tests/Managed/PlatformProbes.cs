using System;
using System.Runtime.CompilerServices;

// The core module carries a stand-in Application class until its real one exists; the probes'
// own Application (with the platform queries) takes precedence here.
#pragma warning disable 0436

namespace KestuEngine
{
    // The preferences as scripts reach them.
    public static class PlayerPrefs
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TrySetInt(string key, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TrySetFloat(string key, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TrySetSetString(string key, string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetInt(string key, int defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetFloat(string key, float defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetString(string key, string defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasKey(string key);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeleteKey(string key);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeleteAll();
    }
}

namespace KestuEngine
{
    // The platform queries as scripts reach them are KestuEngine.Application's (core module).
    public static class SystemInfo
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetOperatingSystemFamily();
    }
}

namespace KestuTests
{
    public static class PlatformProbes
    {
        static int displaysUpdated;
        static int displayCount = -1;

        public static void WatchDisplays()
        {
            KestuEngine.Display.onDisplaysUpdated += () => { ++displaysUpdated; displayCount = KestuEngine.Display.displays.Length; };
        }

        public static int Platform() { return KestuEngine.Application.platform; }
        public static string PersistentDataPath() { return KestuEngine.Application.persistentDataPath; }
        public static int SystemLanguage() { return KestuEngine.Application.systemLanguage; }
        public static int OperatingSystemFamily() { return KestuEngine.SystemInfo.GetOperatingSystemFamily(); }

        public static int DisplaysUpdated() { return displaysUpdated; }
        public static int DisplayCount() { return displayCount; }

        // Every kind of value through the preferences' internal calls; 0 when all came back.
        public static int PreferencesRoundTrip()
        {
            if (!KestuEngine.PlayerPrefs.TrySetInt("managed@int", -12)) return 1;
            if (!KestuEngine.PlayerPrefs.TrySetFloat("managed float", 2.5f)) return 2;
            if (!KestuEngine.PlayerPrefs.TrySetSetString("managed string", "caf\u00e9 \u6f22")) return 3;
            if (KestuEngine.PlayerPrefs.GetInt("managed_int", 0) != -12) return 4;
            if (KestuEngine.PlayerPrefs.GetFloat("managed float", 0f) != 2.5f) return 5;
            if (KestuEngine.PlayerPrefs.GetString("managed string", "") != "caf\u00e9 \u6f22") return 6;
            if (KestuEngine.PlayerPrefs.GetString("managed@int", "default") != "default") return 7;
            if (KestuEngine.PlayerPrefs.GetInt("absent", 41) != 41) return 11;
            if (!KestuEngine.PlayerPrefs.HasKey("managed float")) return 8;
            KestuEngine.PlayerPrefs.DeleteKey("managed float");
            if (KestuEngine.PlayerPrefs.HasKey("managed float")) return 9;
            KestuEngine.PlayerPrefs.DeleteAll();
            if (KestuEngine.PlayerPrefs.HasKey("managed string")) return 10;
            return 0;
        }
    }
}
