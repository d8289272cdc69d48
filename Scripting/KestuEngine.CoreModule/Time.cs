using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    public class Time
    {
        public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float fixedTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float unscaledTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float unscaledDeltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float fixedDeltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float timeScale { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float realtimeSinceStartup { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // The wall clock, for the immediate-mode GUI.
    static class SystemClock
    {
        internal static readonly DateTime s_Epoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);

        public static DateTime now
        {
            get { return DateTime.Now; }
        }
    }
}
