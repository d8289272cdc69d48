using System;
using System.Runtime.InteropServices;

namespace KestuEngine.Playables
{
    // A script's handle to a graph output: like PlayableHandle, the node and its version, so a
    // handle to a destroyed output compares as before but names nothing alive.
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutputHandle : IEquatable<PlayableOutputHandle>
    {
#pragma warning disable 0649
        internal IntPtr m_Handle;
        internal int m_Version;
#pragma warning restore 0649

        static readonly PlayableOutputHandle m_Null = new PlayableOutputHandle();

        public static PlayableOutputHandle Null { get { return m_Null; } }

        public static bool operator==(PlayableOutputHandle lhs, PlayableOutputHandle rhs) { return CompareVersion(lhs, rhs); }
        public static bool operator!=(PlayableOutputHandle lhs, PlayableOutputHandle rhs) { return !CompareVersion(lhs, rhs); }
        public override bool Equals(object p) { return p is PlayableOutputHandle && CompareVersion(this, (PlayableOutputHandle)p); }
        public bool Equals(PlayableOutputHandle other) { return CompareVersion(this, other); }
        public override int GetHashCode() { return m_Handle.GetHashCode() ^ m_Version.GetHashCode(); }

        internal static bool CompareVersion(PlayableOutputHandle lhs, PlayableOutputHandle rhs)
        {
            return lhs.m_Handle == rhs.m_Handle && lhs.m_Version == rhs.m_Version;
        }
    }
}
