// The game's fades: an exposed level set by name every frame, read back, and cleared.
using System.Globalization;
using KestuEngine.Audio;

namespace KestuTests.Audio
{
    public static class MixerScripts
    {
        // Sets the level for the frame of a fade from -80 dB to 0 dB; "<set> <read back>".
        public static string FadeStep(AudioMixer mixer, int frame, int frames)
        {
            float decibels = -80.0f + 80.0f * frame / frames;
            bool set = mixer.SetFloat("MusicVolume", decibels);
            float back;
            bool read = mixer.GetFloat("MusicVolume", out back);
            return set + " " + (read ? back.ToString("R", CultureInfo.InvariantCulture) : "none");
        }

        // Unknown names answer false and leave the output alone; a cleared level reads the
        // snapshot's value again.
        public static string Probe(AudioMixer mixer)
        {
            float value = 42.0f;
            bool unknownSet = mixer.SetFloat("Nope", 1.0f);
            bool unknownGet = mixer.GetFloat("Nope", out value);
            string untouched = value.ToString("R", CultureInfo.InvariantCulture);
            mixer.SetFloat("SFXVolume", -20.0f);
            float overridden;
            mixer.GetFloat("SFXVolume", out overridden);
            bool cleared = mixer.ClearFloat("SFXVolume");
            float snapshot;
            mixer.GetFloat("SFXVolume", out snapshot);
            return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3} {4} {5}", unknownSet, unknownGet, untouched, overridden, cleared, snapshot);
        }
    }
}
