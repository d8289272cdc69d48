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
        // The extensions attached for the configured plug-ins (AudioExtensionManager), or null.
        internal AudioSourceExtension spatializerExtension = null;
        internal AudioSourceExtension ambisonicExtension = null;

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
        internal extern bool spatializeInternal { [MethodImpl(MethodImplOptions.InternalCall)] get; }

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
            if (clip != null && clip.ambisonic)
            {
                AudioSourceExtension extension = AudioExtensionManager.AddAmbisonicDecoderExtension(this);
                if (extension != null)
                    AudioExtensionManager.GetReadyToPlay(extension);
            }
            PlayOneShotHelper(clip, volumeScale);
        }

        // The extension properties the native source stores for the extensions.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetNumExtensionProperties();

        internal PropertyName ReadExtensionName(int sourceIndex)
        {
            PropertyName name = new PropertyName();
            INTERNAL_CALL_ReadExtensionName(this, sourceIndex, ref name);
            return name;
        }

        internal PropertyName ReadExtensionPropertyName(int sourceIndex)
        {
            PropertyName name = new PropertyName();
            INTERNAL_CALL_ReadExtensionPropertyName(this, sourceIndex, ref name);
            return name;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float ReadExtensionPropertyValue(int sourceIndex);

        internal void ClearExtensionProperties(PropertyName extensionName)
        {
            INTERNAL_CALL_ClearExtensionProperties(this, ref extensionName);
        }

        // The stored extension when it is still alive, else a new one of the type (null unless the
        // type is a source extension).
        internal AudioSourceExtension AddSpatializerExtension(System.Type extensionType)
        {
            if (spatializerExtension == null)
                spatializerExtension = ScriptableObject.CreateInstance(extensionType) as AudioSourceExtension;
            return spatializerExtension;
        }

        internal AudioSourceExtension AddAmbisonicExtension(System.Type extensionType)
        {
            if (ambisonicExtension == null)
                ambisonicExtension = ScriptableObject.CreateInstance(extensionType) as AudioSourceExtension;
            return ambisonicExtension;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void INTERNAL_CALL_ReadExtensionName(AudioSource self, int sourceIndex, ref PropertyName value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void INTERNAL_CALL_ReadExtensionPropertyName(AudioSource self, int sourceIndex, ref PropertyName value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void INTERNAL_CALL_ClearExtensionProperties(AudioSource self, ref PropertyName extensionName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PlayOneShotHelper(AudioClip clip, float volumeScale);
    }

    // Hears the sources; its pause stops all audio and the audio clock.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AudioListener : Behaviour
    {
        internal AudioListenerExtension spatializerExtension = null;

        public static extern bool pause { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetNumExtensionProperties();

        internal PropertyName ReadExtensionName(int listenerIndex)
        {
            PropertyName name = new PropertyName();
            INTERNAL_CALL_ReadExtensionName(this, listenerIndex, ref name);
            return name;
        }

        internal PropertyName ReadExtensionPropertyName(int listenerIndex)
        {
            PropertyName name = new PropertyName();
            INTERNAL_CALL_ReadExtensionPropertyName(this, listenerIndex, ref name);
            return name;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float ReadExtensionPropertyValue(int listenerIndex);

        internal void ClearExtensionProperties(PropertyName extensionName)
        {
            INTERNAL_CALL_ClearExtensionProperties(this, ref extensionName);
        }

        internal AudioListenerExtension AddExtension(System.Type extensionType)
        {
            if (spatializerExtension == null)
                spatializerExtension = ScriptableObject.CreateInstance(extensionType) as AudioListenerExtension;
            return spatializerExtension;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void INTERNAL_CALL_ReadExtensionName(AudioListener self, int listenerIndex, ref PropertyName value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void INTERNAL_CALL_ReadExtensionPropertyName(AudioListener self, int listenerIndex, ref PropertyName value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void INTERNAL_CALL_ClearExtensionProperties(AudioListener self, ref PropertyName extensionName);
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
