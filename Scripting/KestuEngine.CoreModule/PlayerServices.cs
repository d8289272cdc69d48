using System;
using System.Runtime.CompilerServices;

namespace KestuEngine.Profiling
{
    public sealed class Profiler
    {
        // Bytes in use and bytes reserved over all of the engine's allocators.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long GetTotalAllocatedMemoryLong();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long GetTotalReservedMemoryLong();
    }
}

namespace KestuEngine.iOS
{
    // Releases the native records behind notification wrappers.
    internal static class NotificationHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DestroyLocal(IntPtr target);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DestroyRemote(IntPtr target);
    }

    public static class Device
    {
        // False when the platform offers no store-review prompt.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RequestStoreReview();
    }

    // Wrappers of native notification records, made by the native side; each owns its record
    // until it is finalised.
#pragma warning disable 0649, 0414
    public sealed class LocalNotification
    {
        // Set by the native side.
        IntPtr m_Ptr;
        // Platform dates count from 2001-01-01 00:00:00 UTC.
        static long s_ReferenceDateTicks = new DateTime(2001, 1, 1, 0, 0, 0, DateTimeKind.Utc).Ticks;

        ~LocalNotification()
        {
            NotificationHelper.DestroyLocal(m_Ptr);
        }
    }

    public sealed class RemoteNotification
    {
        IntPtr m_Ptr;

        ~RemoteNotification()
        {
            NotificationHelper.DestroyRemote(m_Ptr);
        }
    }
#pragma warning restore 0649, 0414
}

namespace KestuEngine
{
    // Who may end a full-screen movie and what is shown over it.
    public enum FullScreenMovieControlMode
    {
        // The system's playback controls; the movie ends when it ends or is dismissed.
        Full = 0,
        // The same controls (the system's player offers no smaller set).
        Minimal = 1,
        // No controls; a touch ends the movie.
        CancelOnInput = 2,
        // No controls; the movie plays to its end.
        Hidden = 3,
    }

    // How a full-screen movie fills the screen.
    public enum FullScreenMovieScalingMode
    {
        // As AspectFit: the system's player always scales.
        None = 0,
        // The whole picture, with bars where its shape differs from the screen's.
        AspectFit = 1,
        // The whole screen, the picture cut where its shape differs.
        AspectFill = 2,
        // The whole screen, the picture stretched.
        Fill = 3,
    }

    public sealed class Handheld
    {
        // Plays a movie full screen over the game: the engine pauses (OnApplicationPause(true)) from
        // the end of this frame until the movie ends, fails or is dismissed, then resumes. The path
        // is an address with a scheme ("file://..."), an absolute path, or a path in the
        // application's Data folder. False when another movie is showing or the path is empty.
        public static bool PlayFullScreenMovie(string path)
        {
            return PlayFullScreenMovie(path, Color.black, FullScreenMovieControlMode.Full, FullScreenMovieScalingMode.AspectFit);
        }

        public static bool PlayFullScreenMovie(string path, Color bgColor)
        {
            return PlayFullScreenMovie(path, bgColor, FullScreenMovieControlMode.Full, FullScreenMovieScalingMode.AspectFit);
        }

        public static bool PlayFullScreenMovie(string path, Color bgColor, FullScreenMovieControlMode controlMode)
        {
            return PlayFullScreenMovie(path, bgColor, controlMode, FullScreenMovieScalingMode.AspectFit);
        }

        public static bool PlayFullScreenMovie(string path, Color bgColor, FullScreenMovieControlMode controlMode, FullScreenMovieScalingMode scalingMode)
        {
            return PlayFullScreenMovie_Injected(path, ref bgColor, controlMode, scalingMode);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool PlayFullScreenMovie_Injected(string path, ref Color bgColor, FullScreenMovieControlMode controlMode, FullScreenMovieScalingMode scalingMode);
    }
}
