using System.Runtime.InteropServices;
using KestuEngine;
using KestuEngine.Audio;
using KestuTest;

// Sounds, mixer groups and a started sound pool for the game's sound tests.
public static class PlaySounds
{
    [DllImport("__Internal", EntryPoint = "KestuGameHostMakeMixerGroup")]
    static extern int MakeMixerGroupNative(string name);

    // A marker clip of the game host (its name is its file's, which the channel trace shows).
    public static AudioClip Clip(int samples)
    {
        AudioClip clip = KestuTest.GameAudio.NewMarkerClip(samples);
        Assert.IsTrue(clip != null, "a marker clip of " + samples + " samples");
        return clip;
    }

    public static AudioMixerGroup MixerGroup(string name)
    {
        var group = GameHost.ObjectOf<AudioMixerGroup>(MakeMixerGroupNative(name));
        Assert.IsTrue(group != null, "a mixer group");
        return group;
    }

    public static SoundClip Sound(AudioClip clip)
    {
        var sound = ScriptableObject.CreateInstance<SoundClip>();
        sound.clip = clip;
        return sound;
    }

    public static SoundClip Sound(int samples)
    {
        return Sound(Clip(samples));
    }

    // A sound player prefab (an audio source and a player) and a sound pool on a new music
    // clock; it starts in the next frame.
    public static global::SoundPool Pool()
    {
        var prefab = new GameObject("Player");
        prefab.AddComponent<AudioSource>();
        SoundPlayer player = prefab.AddComponent<SoundPlayer>();
        var holder = new GameObject("sounds");
        holder.SetActive(false);
        var pool = holder.AddComponent<global::SoundPool>();
        pool.prefab = player;
        pool.musicClock = ScriptableObject.CreateInstance<MusicClock>();
        holder.SetActive(true);
        return pool;
    }
}
