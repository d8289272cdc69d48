using System;
using KestuEngine;
using KestuEngine.Audio;
using KestuEngine.Playables;

namespace KestuTest
{
    // The configuration-changed event and the values scripts pass to the audio module. The test
    // host runs no audio manager: the settings read as a missing audio system.
    public class AudioSettingsTests
    {
        static string s_Heard = "";

        static void First(bool deviceWasChanged) { s_Heard += "first(" + deviceWasChanged + ");"; }
        static void Second(bool deviceWasChanged) { s_Heard += "second(" + deviceWasChanged + ");"; }

        [Test]
        public void SubscribersRunInOrderAndUnknownRemovalsChangeNothing()
        {
            s_Heard = "";
            AudioSettings.InvokeOnAudioConfigurationChanged(true);
            AudioSettings.OnAudioConfigurationChanged += First;
            AudioSettings.OnAudioConfigurationChanged += Second;
            AudioSettings.OnAudioConfigurationChanged -= (bool changed) => {};
            AudioSettings.InvokeOnAudioConfigurationChanged(false);
            AudioSettings.OnAudioConfigurationChanged -= First;
            AudioSettings.InvokeOnAudioConfigurationChanged(true);
            AudioSettings.OnAudioConfigurationChanged -= Second;
            AudioSettings.InvokeOnAudioConfigurationChanged(true);
            Assert.AreEqual("first(False);second(False);second(True);", s_Heard);
        }

        [Test]
        public void WithoutAnAudioSystemTheConfigurationIsZero()
        {
            AudioConfiguration configuration = AudioSettings.GetConfiguration();
            Assert.AreEqual(0, (int)configuration.speakerMode + configuration.dspBufferSize + configuration.sampleRate
                + configuration.numRealVoices + configuration.numVirtualVoices);
            configuration.sampleRate = 48000;
            Assert.IsFalse(AudioSettings.Reset(configuration));
            Assert.AreEqual(0.0, AudioSettings.dspTime);
            Assert.AreEqual(0, AudioSettings.outputSampleRate);
            AudioListener.pause = true;
            AudioListener.pause = false;
            Assert.LogIsEmpty();
        }

        [Test]
        public void AudioPlayablesCompareTheirHandles()
        {
            Assert.IsTrue(default(AudioClipPlayable).Equals(default(AudioClipPlayable)));
            Assert.IsTrue(default(AudioMixerPlayable).GetHandle() == PlayableHandle.Null);
        }
    }

    // The scripting side of a source (the one-shot forms and the settings it keeps) and of a
    // mixer, without an audio system.
    public class AudioSourceScriptTests
    {
        [Test]
        public void AOneShotWithoutAClipRaisesNothingAndPlaysNothing()
        {
            AudioSource source = new AudioSource();
            source.PlayOneShot(null);
            source.PlayOneShot(null, 0.5f);
            Assert.AreEqual(new string[0], Fake.Calls());
            Assert.LogIsEmpty();
        }

        // The test host runs no audio system: a mixer answers false without a message and leaves
        // the value alone; a wrapper without a mixer raises.
        [Test]
        public void WithoutAudioAMixerAnswersFalseQuietly()
        {
            AudioMixer mixer = AudioHost.NewAudioMixer();
            float value = 3.0f;
            Assert.IsFalse(mixer.SetFloat("Volume", -6.0f));
            Assert.IsFalse(mixer.GetFloat("Volume", out value));
            Assert.AreEqual(3.0f, value);
            Assert.IsFalse(mixer.ClearFloat("Volume"));
            Assert.IsFalse(mixer.SetFloat(null, 1.0f));
            Assert.LogIsEmpty();
            AudioMixer unbacked = (AudioMixer)Activator.CreateInstance(typeof(AudioMixer), true);
            Assert.Throws<NullReferenceException>(() => unbacked.SetFloat("Volume", 1.0f));
        }

        // What a script sets is what the source keeps; a stopped source without audio plays
        // nothing, and its sample position is the one set last.
        [Test]
        public void ASourceKeepsWhatScriptsSet()
        {
            AudioSource source = new GameObject("Source").AddComponent<AudioSource>();
            source.volume = 0.25f;
            source.loop = true;
            source.reverbZoneMix = 0.5f;
            source.timeSamples = 4410;
            Assert.AreEqual(4410, source.timeSamples);
            Assert.AreEqual(0.0f, source.time);
            source.Play();
            Assert.IsFalse(source.isPlaying);
            Assert.IsFalse(source.isVirtual);
            source.Stop();
            Assert.IsNull(source.clip);
            AudioClip orphan = (AudioClip)Activator.CreateInstance(typeof(AudioClip), true);
            source.clip = orphan;
            Assert.IsNull(source.clip);
            Assert.IsNull(source.outputAudioMixerGroup);
            source.PlayOneShot(orphan, 0.5f);
            Assert.LogIsEmpty();
            KestuEngine.Object.DestroyImmediate(source);
            Assert.Throws<NullReferenceException>(() => source.Stop());
            Assert.Throws<NullReferenceException>(() => { bool playing = source.isPlaying; });
        }
    }

    // The test host's native audio objects for the audio tests.
    static class AudioHost
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern AudioMixer NewAudioMixer();

        // Writes an extension property record of a source or listener.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void WriteExtensionProperty(Component component, int extensionName, int propertyName, float value);

        // A native sample provider for this test, linked to provider; its id.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern uint NewSampleProvider(object provider);

        // The managed object the test's provider is linked to, or null.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern object SampleProviderObject();

        // Queues frameCount silent frames on the test's provider from another thread; the frames queued.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern uint QueueSampleFramesOnThread(uint frameCount);
    }

    public partial class ManagedLayoutGuard
    {
        [Test]
        public unsafe void AudioValueSizes()
        {
            Assert.AreEqual(20, sizeof(AudioConfiguration));
            Assert.AreEqual(16, sizeof(AudioClipPlayable));
            Assert.AreEqual(16, sizeof(AudioMixerPlayable));
        }
    }
}
