using System;
using System.Runtime.InteropServices;
using KestuEngine.Playables;

namespace KestuEngine.Experimental.Playables
{
    [StructLayout(LayoutKind.Sequential)]
    public struct CameraPlayable : IEquatable<CameraPlayable>
    {
#pragma warning disable 0649
        PlayableHandle m_Handle;
#pragma warning restore 0649

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(CameraPlayable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MaterialEffectPlayable : IEquatable<MaterialEffectPlayable>
    {
#pragma warning disable 0649
        PlayableHandle m_Handle;
#pragma warning restore 0649

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(MaterialEffectPlayable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TextureMixerPlayable : IEquatable<TextureMixerPlayable>
    {
#pragma warning disable 0649
        PlayableHandle m_Handle;
#pragma warning restore 0649

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(TextureMixerPlayable other) { return GetHandle() == other.GetHandle(); }
    }
}
