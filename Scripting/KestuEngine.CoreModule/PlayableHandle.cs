using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine.Playables
{
    // A script's handle to a native playable: the node and the version it had; valid while the
    // node still carries that version, so a handle to a destroyed playable stays safe to test.
    // The native side reads it by reference as {node, version}.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableHandle : IEquatable<PlayableHandle>
    {
#pragma warning disable 0649
        internal IntPtr m_Handle;
        internal int m_Version;
#pragma warning restore 0649

        static readonly PlayableHandle m_Null = new PlayableHandle();

        public static PlayableHandle Null { get { return m_Null; } }

        public bool IsValid() { return IsValid_Injected(ref this); }
        public Type GetPlayableType() { return GetPlayableType_Injected(ref this); }

        // The typed playables' check of their handle: the exact type, not an is-a test, so a
        // layer mixer's handle is not a mixer's.
        internal bool IsPlayableOfType<T>() { return GetPlayableType() == typeof(T); }

        public static bool operator==(PlayableHandle x, PlayableHandle y) { return CompareVersion(x, y); }
        public static bool operator!=(PlayableHandle x, PlayableHandle y) { return !CompareVersion(x, y); }
        public override bool Equals(object p) { return p is PlayableHandle && CompareVersion(this, (PlayableHandle)p); }
        public bool Equals(PlayableHandle other) { return CompareVersion(this, other); }
        public override int GetHashCode() { return m_Handle.GetHashCode() ^ m_Version.GetHashCode(); }

        internal static bool CompareVersion(PlayableHandle lhs, PlayableHandle rhs)
        {
            return lhs.m_Handle == rhs.m_Handle && lhs.m_Version == rhs.m_Version;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool IsValid_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static Type GetPlayableType_Injected(ref PlayableHandle self);
    }
}
