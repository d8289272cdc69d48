using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuEngine.Audio;
using KestuTest;
using Object = KestuEngine.Object;

// Clips, mixer groups and the channel trace for the game's sound tests.
public static class GameAudio
{
    [DllImport("__Internal", EntryPoint = "KestuGameHostMakeClip")]
    static extern int MakeClipNative(string name, int frames, float level);

    [DllImport("__Internal", EntryPoint = "KestuGameHostMakeMixerGroup")]
    static extern int MakeMixerGroupNative(string name);

    static T Resolve<T>(int instanceID) where T : Object
    {
        MethodInfo find = typeof(Object).GetMethod("FindObjectFromInstanceID", BindingFlags.NonPublic | BindingFlags.Static);
        var found = (T)find.Invoke(null, new object[] {instanceID});
        Assert.IsTrue(found != null, "made " + typeof(T).Name + " " + instanceID);
        return found;
    }

    public static AudioClip Clip(string name, int frames)
    {
        return Resolve<AudioClip>(MakeClipNative(name, frames, 0.25f));
    }

    public static AudioMixerGroup MixerGroup(string name)
    {
        return Resolve<AudioMixerGroup>(MakeMixerGroupNative(name));
    }

    public static SoundClip Sound(AudioClip clip)
    {
        var sound = ScriptableObject.CreateInstance<SoundClip>();
        sound.clip = clip;
        return sound;
    }

    // A sound player prefab (an audio source and a player) and a started sound pool on a new
    // music clock.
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

// The kit's channel trace while it lives: "start <frame> <file> <offset>" and "end ..." lines.
public sealed class ChannelTrace : IDisposable
{
    readonly string path = Path.Combine(Path.GetTempPath(), "kestu-game-trace-" + System.Diagnostics.Process.GetCurrentProcess().Id + ".txt");

    public ChannelTrace()
    {
        Assert.IsTrue(TraceOn(path), "the channel trace is on");
    }

    [DllImport("__Internal", EntryPoint = "KestuGameHostTrace")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool TraceOn(string path);

    // The frames at which channels of the clip's file started.
    public List<long> Starts(string clipName)
    {
        var starts = new List<long>();
        if (!File.Exists(path))
            return starts;
        foreach (string line in File.ReadAllLines(path))
        {
            string[] parts = line.Split(' ');
            if (parts.Length >= 3 && parts[0] == "start" && Path.GetFileName(parts[2]) == clipName + ".wav")
                starts.Add(long.Parse(parts[1]));
        }
        return starts;
    }

    public void Dispose()
    {
        TraceOn(null);
        if (File.Exists(path))
            File.Delete(path);
    }
}
