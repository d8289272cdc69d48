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

    // The scripting side of a source: the one-shot forms and the members that only forward. The
    // bodies are the host's fakes until the source's channel handling lands.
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

        [Test]
        public void MixerParametersAnswerWhetherTheyAreExposed()
        {
            AudioMixer mixer = (AudioMixer)Activator.CreateInstance(typeof(AudioMixer), true);
            float value;
            Assert.IsFalse(mixer.SetFloat("Missing", 1.0f));
            Assert.IsFalse(mixer.GetFloat("Missing", out value));
            Assert.IsTrue(mixer.SetFloat("Volume", -6.0f));
            Assert.IsTrue(mixer.GetFloat("Volume", out value));
            Assert.AreEqual(-6.0f, value);
            Assert.IsTrue(mixer.ClearFloat("Volume"));
        }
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
