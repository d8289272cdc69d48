// Scripts that set an audio source's levels the way the game's mixer code does.
using System;
using KestuEngine;

namespace KestuTests.Audio
{
    public static class AudioBindingScripts
    {
        // "" or the exception's type.
        public static string SetVolume(AudioSource source, float volume)
        {
            try
            {
                source.volume = volume;
                return "";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        public static string SetReverbZoneMix(AudioSource source, float mix)
        {
            try
            {
                source.reverbZoneMix = mix;
                return "";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }
    }
}
