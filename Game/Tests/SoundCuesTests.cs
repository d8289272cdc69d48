using System;
using System.Collections.Generic;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

public class SoundCues
{
    // The scene's sound pool and effect table, and an effect prefab.
    sealed class Scene
    {
        public global::SoundPool pool;
        public global::KeyedObjectTable table;
        public ParticleSystem effect;

        public Scene()
        {
            GameHost.Start();
            pool = PlaySounds.Pool();
            table = new GameObject("effects").AddComponent<global::KeyedObjectTable>();
            effect = new GameObject("Sparks").AddComponent<ParticleSystem>();
            GameHost.NextFrame(0.02);
            Log.Drain();
        }

        public T Cue<T>(string name, bool enabled = true) where T : SoundCue
        {
            var holder = new GameObject(name);
            holder.SetActive(false);
            T cue = holder.AddComponent<T>();
            cue.effectPrefab = effect;
            cue.enabled = enabled;
            return cue;
        }
    }

    static ParticleSystem EffectOf(SoundCue cue)
    {
        return cue.transform.childCount == 0 ? null : cue.transform.GetChild(0).GetComponent<ParticleSystem>();
    }

    [Test]
    public void ADisabledCuePlaysNeitherSoundNorEffect()
    {
        var scene = new Scene();
        var cue = scene.Cue<FixedSoundCue>("cue");
        cue.sound = PlaySounds.Sound(480);
        cue.gameObject.SetActive(true);
        ParticleSystem effect = EffectOf(cue);
        Assert.IsNotNull(effect, "registered while enabled");

        cue.enabled = false;
        Assert.AreEqual(1, cue.transform.childCount, "the instance stays");
        cue.Play();
        cue.PlayWithVolume(0.5f);
        cue.PlayAt(GameClock.Time + 1.0);
        Assert.AreEqual(0, scene.pool.ScheduledCount);
        Assert.AreEqual(0, EffectState.Of(effect).plays);
        Assert.AreEqual(0, scene.table.QueuedCount);

        // Enabled again it registers again: the table makes a new instance beside the old one.
        cue.enabled = true;
        cue.Play();
        Assert.AreEqual(1, scene.pool.ScheduledCount, "enabled again, it sounds");
        Assert.AreEqual(2, cue.transform.childCount);
        Assert.AreEqual(0, EffectState.Of(effect).plays);
        Assert.AreEqual(1, EffectState.Of(cue.transform.GetChild(1).GetComponent<ParticleSystem>()).plays);

        // A sound without a clip plays nothing either.
        var silent = scene.Cue<FixedSoundCue>("silent");
        silent.sound = PlaySounds.Sound(null);
        silent.gameObject.SetActive(true);
        Assert.IsFalse(silent.CanPlay);
        silent.Play();
        Assert.AreEqual(0, EffectState.Of(EffectOf(silent)).plays);
        Assert.LogIsEmpty();
    }

    // Checking whether a cue can play draws no pick of its table, through a selector too: each
    // play takes the next one, and the kit starts the clips in the table's own order.
    [Test]
    public void ARandomTableCuePlaysTheTablesPicksInTurn()
    {
        GameHost.Start();
        Assert.IsTrue(GameHost.Lockstep(false), "the mixer held");
        var scene = new Scene();
        AudioClip[] clips = {PlaySounds.Clip(48), PlaySounds.Clip(48)};
        var table = ScriptableObject.CreateInstance<RandomTable>();
        var cue = scene.Cue<FixedSoundCue>("cue");
        cue.sound = table;
        cue.gameObject.SetActive(true);
        Assert.IsFalse(cue.CanPlay, "an empty table");
        table.clips = clips;
        var selector = ScriptableObject.CreateInstance<SoundSelector>();
        selector.entries = new SoundAsset[] {PlaySounds.Sound(null), table};
        cue.sound = selector;
        Assert.IsFalse(cue.CanPlay, "the selected sound has no clip");
        selector.Select(1);
        var probe = new AudioProbe();
        for (int i = 0; i < 4; i++)
        {
            Assert.IsTrue(cue.CanPlay);
            Assert.IsTrue(cue.CanPlay, "asked twice");
            cue.Play();
            GameHost.NextFrame(1.0 / 60.0);
            Assert.IsTrue(GameHost.MixBlocks(2), "mixed");
        }
        var started = new List<int>();
        foreach (AudioProbe.ChannelEvent entry in probe.Trace())
        {
            if (entry.start)
                started.Add(Array.FindIndex(clips, clip => entry.resource.EndsWith("/" + clip.name, StringComparison.Ordinal)));
        }
        Assert.AreEqual(new[] {0, 1, 0, 1}, started.ToArray(), "the clips started");
        Assert.LogIsEmpty();
    }

    [Test]
    public void SharedCuesTakeTheirRankAmongTheCuesOfTheirSequence()
    {
        var scene = new Scene();
        var sequence = ScriptableObject.CreateInstance<SoundSequence>();
        SoundClip first = PlaySounds.Sound(48), second = PlaySounds.Sound(48);
        sequence.sounds = new SoundAsset[] {first, second};
        int[] orders = {5, 1, 3};
        var cues = new List<SharedListSoundCue>();
        foreach (int order in orders)
        {
            var cue = scene.Cue<SharedListSoundCue>("cue" + order, false);
            cue.sequence = sequence;
            cue.order = order;
            cue.gameObject.SetActive(true);
            cues.Add(cue);
        }
        Assert.AreEqual(3, SharedListSoundCue.Groups[sequence].Count, "registered on awake");
        foreach (SharedListSoundCue cue in cues)
            cue.enabled = true;
        Assert.AreSame(first, cues[0].pickedSound, "rank 2 of two sounds");
        Assert.AreSame(first, cues[1].pickedSound, "rank 0");
        Assert.AreSame(second, cues[2].pickedSound, "rank 1");

        // Disabled, enabled and disabled again: back in the group while enabled, out after.
        SharedListSoundCue lowest = cues[1];
        lowest.enabled = false;
        Assert.AreEqual(2, SharedListSoundCue.Groups[sequence].Count);
        lowest.enabled = true;
        Assert.AreEqual(3, SharedListSoundCue.Groups[sequence].Count, "joined again");
        Assert.AreSame(first, lowest.pickedSound);
        lowest.enabled = false;
        lowest.enabled = false;
        Assert.AreEqual(2, SharedListSoundCue.Groups[sequence].Count);
        Assert.LogIsEmpty();

        cues[0].enabled = false;
        cues[2].enabled = false;
        Assert.IsFalse(SharedListSoundCue.Groups.ContainsKey(sequence), "the empty group goes");
        lowest.gameObject.SetActive(false);
        Assert.LogIsEmpty();
    }

    [Test]
    public void TwoCuesOfOneOrderCannotBothJoin()
    {
        var scene = new Scene();
        var sequence = ScriptableObject.CreateInstance<SoundSequence>();
        sequence.sounds = new SoundAsset[] {PlaySounds.Sound(48)};
        var a = scene.Cue<SharedListSoundCue>("a");
        a.sequence = sequence;
        a.gameObject.SetActive(true);
        var b = scene.Cue<SharedListSoundCue>("b", false);
        b.sequence = sequence;
        b.gameObject.SetActive(true);
        Assert.AreEqual(1, SharedListSoundCue.Groups[sequence].Count);
        Assert.IsTrue(Log.Drain().Length > 0, "the duplicate key was logged");
    }

    [Test]
    public void SequenceNextWrapsAndGetKeepsTheSign()
    {
        var sequence = ScriptableObject.CreateInstance<SoundSequence>();
        var sounds = new SoundAsset[3];
        for (int i = 0; i < sounds.Length; i++)
            sounds[i] = ScriptableObject.CreateInstance<SoundClip>();
        sequence.sounds = sounds;
        var picks = new List<int>();
        for (int i = 0; i < 5; i++)
            picks.Add(Array.IndexOf(sounds, sequence.Next()));
        Assert.AreEqual(new[] {0, 1, 2, 0, 1}, picks.ToArray());
        sequence.ResetCursor();
        Assert.AreSame(sounds[0], sequence.Next());
        Assert.AreSame(sounds[1], sequence.Get(4));
        Assert.Throws<IndexOutOfRangeException>(() => sequence.Get(-1));
        sequence.sounds = new SoundAsset[0];
        Assert.Throws<IndexOutOfRangeException>(() => sequence.Get(0));
    }

    [Test]
    public void PlayAtAPastTimePlaysTheEffectAtOnce()
    {
        var scene = new Scene();
        var cue = scene.Cue<FixedSoundCue>("cue");
        cue.sound = PlaySounds.Sound(480);
        cue.gameObject.SetActive(true);
        GameClock.Time = 3.0;
        cue.PlayAt(2.5);
        Assert.AreEqual(1, EffectState.Of(EffectOf(cue)).plays);
        Assert.AreEqual(0, scene.table.QueuedCount);
        Assert.AreEqual(1, scene.pool.ScheduledCount);
    }

    [Test]
    public void PlayAtAFutureTimeLandsOnItsSampleAndItsFrame()
    {
        GameHost.Start();
        GameHost.LineUpFrameTime(1.0);
        Assert.IsTrue(GameHost.Lockstep(true));
        // The game's time line half a second ahead of the audio clock.
        var music = ScriptableObject.CreateInstance<MusicClock>();
        music.beatClock.Offset = 0.5;
        var clockHolder = new GameObject("clock");
        clockHolder.SetActive(false);
        clockHolder.AddComponent<GameClock>().musicClock = music;
        clockHolder.SetActive(true);
        var scene = new Scene();
        scene.pool.musicClock = music;
        var cue = scene.Cue<FixedSoundCue>("cue");
        cue.sound = PlaySounds.Sound(480);
        cue.gameObject.SetActive(true);
        ParticleSystem effect = EffectOf(cue);

        var probe = new AudioProbe();
        double t = Math.Ceiling((GameClock.Time + 0.25) * GameHost.Rate + 0.5) / GameHost.Rate;
        cue.PlayAt(t);
        Assert.AreEqual(1, scene.table.QueuedCount);
        double before = GameClock.Time;
        for (int frame = 0; frame < 60 && EffectState.Of(effect).plays == 0; frame++)
        {
            before = GameClock.Time;
            GameHost.NextFrame(1.0 / 60.0);
        }
        Assert.AreEqual(1, EffectState.Of(effect).plays);
        Assert.IsTrue(before < t && GameClock.Time >= t, "the first frame at or after the time: " + before + " " + GameClock.Time + " " + t);
        GameHost.FramesUntil(GameHost.FrameClock() + 0.1, 1.0 / 60.0);
        Assert.AreEqual(new long[] {(long)Math.Round(music.beatClock.ToDspTime(t) * GameHost.Rate)}, probe.StartsOf(cue.sound.Clip.name));
        Assert.AreEqual(t - 0.5, music.beatClock.ToDspTime(t));
    }
}
