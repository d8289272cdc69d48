using System;
using System.Runtime.InteropServices;
using KestuEngine.Playables;

namespace KestuEngine.Audio
{
    [StructLayout(LayoutKind.Sequential)]
    public struct AudioClipPlayable : IEquatable<AudioClipPlayable>
    {
#pragma warning disable 0649
        PlayableHandle m_Handle;
#pragma warning restore 0649

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AudioClipPlayable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AudioMixerPlayable : IEquatable<AudioMixerPlayable>
    {
#pragma warning disable 0649
        PlayableHandle m_Handle;
#pragma warning restore 0649

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AudioMixerPlayable other) { return GetHandle() == other.GetHandle(); }
    }
}
