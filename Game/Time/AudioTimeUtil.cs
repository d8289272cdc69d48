using System;
using KestuEngine;

// Clip and source timing, and decibel conversions (silence is -80 dB).
public static class AudioTimeUtil
{
    public static double ClipLength(AudioClip clip)
    {
        return (double)clip.samples / (double)clip.frequency;
    }

    public static double RemainingTime(AudioSource source)
    {
        AudioClip clip = source.clip;
        return (double)(clip.samples - source.timeSamples) / (double)clip.frequency;
    }

    public static float PlayDuration(AudioSource source)
    {
        return source.clip.length / source.pitch;
    }

    public static float RemainingPlayTime(AudioSource source)
    {
        return (source.clip.length - source.time) / source.pitch;
    }

    public static float LinearToDecibel(float x)
    {
        return x == 0f ? -80f : (float)(20.0 * Math.Log10(x));
    }

    public static float ToDecibel(float x, float factor)
    {
        return x == 0f ? -80f : (float)Math.Log10(x) * factor;
    }

    // -80 dB gives 0.0001, not 0.
    public static float DecibelToLinear(float decibels)
    {
        return (float)Math.Pow(10.0, decibels / 20.0);
    }
}
