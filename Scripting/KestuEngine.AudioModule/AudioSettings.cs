using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    public enum AudioSpeakerMode
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7
    }

    // Read and written in place by the native side: the order and widths are binding.
    [StructLayout(LayoutKind.Sequential)]
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    public sealed class AudioSettings
    {
        private AudioSettings() {}

        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        // Raised after the audio output was rebuilt (a reset, a changed setting, a new device).
        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        // Seconds of mixed audio; stands still while audio is paused.
        public static extern double dspTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // 0 without a running audio system.
        public static extern int outputSampleRate { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetSpatializerPluginName();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetAmbisonicDecoderPluginName();

        public static AudioConfiguration GetConfiguration()
        {
            AudioConfiguration configuration = new AudioConfiguration();
            INTERNAL_CALL_GetConfiguration(ref configuration);
            return configuration;
        }

        // Restarts the audio output with the configuration; false without a running audio system.
        public static bool Reset(AudioConfiguration config)
        {
            return INTERNAL_CALL_Reset(ref config);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetConfiguration(ref AudioConfiguration value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Reset(ref AudioConfiguration config);

        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            AudioConfigurationChangeHandler handler = OnAudioConfigurationChanged;
            if (handler != null)
                handler(deviceWasChanged);
        }

        // The audio extensions' per-frame hook.
        internal static void InvokeOnAudioManagerUpdate()
        {
            AudioExtensionManager.Update();
        }

        // The audio extensions' hook after a source was started.
        internal static void InvokeOnAudioSourcePlay(AudioSource source)
        {
            AudioSourceExtension extension = AudioExtensionManager.AddSpatializerExtension(source);
            if (extension != null)
                AudioExtensionManager.GetReadyToPlay(extension);
            if (source.clip != null && source.clip.ambisonic)
            {
                AudioSourceExtension decoder = AudioExtensionManager.AddAmbisonicDecoderExtension(source);
                if (decoder != null)
                    AudioExtensionManager.GetReadyToPlay(decoder);
            }
        }
    }
}
