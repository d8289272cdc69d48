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
