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
    // The editor connection of a development player; this player is never connected.
    internal class PlayerConnectionInternal
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsConnected();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Initialize();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void RegisterInternal(string messageId);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UnregisterInternal(string messageId);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SendMessage(string messageId, byte[] data, int playerId);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool TrySendMessage(string messageId, byte[] data, int playerId);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void PollInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DisconnectAll();
    }
}
