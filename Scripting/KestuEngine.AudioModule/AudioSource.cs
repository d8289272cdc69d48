using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KestuEngine.Audio;
using KestuEngine.Internal;

namespace KestuEngine
{
    // A component that plays clips. Start times are on the audio clock (AudioSettings.dspTime):
    // the native side turns each play form into one start time, applied at the next audio update.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AudioSource : Behaviour
    {
        public extern float volume { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float pitch { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Seconds into the clip; 0 without a clip.
        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Samples into the clip at its own frequency; a set value is kept for later starts.
        public extern int timeSamples { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern AudioClip clip { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern AudioMixerGroup outputAudioMixerGroup { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isVirtual { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loop { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool playOnAwake { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float reverbZoneMix { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public bool spatialize { get { return spatializeInternal; } }
        extern bool spatializeInternal { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void Play() { Play(0UL); }

        // The delay counts samples at 44100 per second, whatever the output rate.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play([DefaultValue("0")] ulong delay);

        // Seconds after the next audio update; a negative delay counts as none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayDelayed(float delay);

        // At this audio-clock time; 0 or less counts as at once.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayScheduled(double time);

        // Only on a source that was started or scheduled.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetScheduledEndTime(double time);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Stop();

        public void PlayOneShot(AudioClip clip) { PlayOneShot(clip, 1.0f); }

        // A null or destroyed clip plays nothing.
        public void PlayOneShot(AudioClip clip, [DefaultValue("1.0F")] float volumeScale)
        {
            PlayOneShotHelper(clip, volumeScale);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PlayOneShotHelper(AudioClip clip, float volumeScale);
    }

    // Hears the sources; its pause stops all audio and the audio clock.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AudioListener : Behaviour
    {
        public static extern bool pause { [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}

namespace KestuEngine.Audio
{
    // A mixer asset; scripts drive its exposed parameters by name.
    [StructLayout(LayoutKind.Sequential)]
    public class AudioMixer : Object
    {
        internal AudioMixer() {}

        // True when the mixer exposes the parameter.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetFloat(string name, float value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ClearFloat(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetFloat(string name, out float value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AudioMixerGroup : Object
    {
        internal AudioMixerGroup() {}
    }
}
