using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.Audio;
using KestuTest;

// Music states on a real animator: layer "Main" moves A -> B on "ToB" and to "Silent" (a stop
// state) on "Stop"; layer "Side" keeps "Loop" playing. The game clock is set by hand and the
// mixer moves only when a test mixes blocks.
public class MusicStates
{
    const string Description = @"{""name"": ""TestMusic"", ""clips"": [""A""],
        ""parameters"": [{""name"": ""ToB"", ""type"": ""trigger""}, {""name"": ""Stop"", ""type"": ""trigger""}, {""name"": ""Other"", ""type"": ""trigger""}, {""name"": ""Back"", ""type"": ""trigger""},
                       {""name"": ""Level"", ""type"": ""float""}],
        ""layers"": [
          {""name"": ""Main"", ""stateMachine"": {""defaultState"": ""A"", ""behaviours"": [""TestMainController""], ""states"": [
            {""name"": ""A"", ""motion"": ""A"", ""behaviours"": [""TestStateA""],
             ""transitions"": [{""to"": ""B"", ""duration"": 0, ""conditions"": [{""parameter"": ""ToB"", ""mode"": ""if""}]}]},
            {""name"": ""B"", ""motion"": ""A"", ""behaviours"": [""TestStateB""],
             ""transitions"": [{""to"": ""Silent"", ""duration"": 0, ""conditions"": [{""parameter"": ""Stop"", ""mode"": ""if""}]}]},
            {""name"": ""Silent"", ""motion"": ""A"", ""behaviours"": [""TestStopState"", ""TestSilentState""],
             ""transitions"": [{""to"": ""A"", ""duration"": 0, ""conditions"": [{""parameter"": ""Back"", ""mode"": ""if""}]}]}]}},
          {""name"": ""Side"", ""stateMachine"": {""defaultState"": ""Loop"", ""behaviours"": [""TestSideController""], ""states"": [
            {""name"": ""Loop"", ""motion"": ""A"", ""behaviours"": [""TestSideLoop""]}]}}]}";

    static readonly string[] Behaviours = {"TestMainController", "TestSideController", "TestStateA", "TestStateB", "TestSideLoop", "TestStopState", "TestSilentState"};

    sealed class Rig
    {
        public Animator animator;
        public MusicLayerController main;
        public MusicLayerController side;
        public InteractiveMusicState a;
        public InteractiveMusicState b;
        public InteractiveMusicState loop;
        public AudioMixerGroup mainGroup;
        public AudioMixerGroup sideGroup;
    }

    // The rig's clones configured before the animator's first frame: every clip a marker, the
    // silent state's music state clipless. A behaviour on a layer's machine hears none of its
    // states' messages, so each controller is bound to its layer here, at game time bindAt, as one
    // listed first in every state's range of its layer would be on the layer's first entry.
    static Rig Make(double bindAt, int clipSamples = 192000)
    {
        GameHost.Start();
        Assert.IsTrue(GameHost.Lockstep(false), "the mixer held");
        var rig = new Rig();
        rig.animator = GameAnimators.Play("Music", GameAnimators.NewController(Description, Behaviours));
        rig.main = rig.animator.GetBehaviours<TestMainController>()[0];
        rig.side = rig.animator.GetBehaviours<TestSideController>()[0];
        rig.a = rig.animator.GetBehaviours<TestStateA>()[0];
        rig.b = rig.animator.GetBehaviours<TestStateB>()[0];
        rig.loop = rig.animator.GetBehaviours<TestSideLoop>()[0];
        InteractiveMusicState[] states = {rig.a, rig.b, rig.loop};
        rig.mainGroup = GameAnimators.NewMixerGroup("Main");
        rig.sideGroup = GameAnimators.NewMixerGroup("Side");
        rig.main.mixerGroup = rig.mainGroup;
        rig.side.mixerGroup = rig.sideGroup;
        foreach (InteractiveMusicState state in states)
            state.clip = NewClip(clipSamples);
        GameClock.Time = bindAt;
        rig.main.Layer = 0;
        rig.main.SetAnimator(rig.animator);
        rig.side.Layer = 1;
        rig.side.SetAnimator(rig.animator);
        return rig;
    }

    static MusicClip NewClip(int samples)
    {
        var clip = ScriptableObject.CreateInstance<MusicClip>();
        clip.clip = GameAudio.NewMarkerClip(samples);
        Assert.IsNotNull(clip.clip, "a marker clip");
        return clip;
    }

    static void FrameAt(double gameTime)
    {
        GameClock.Time = gameTime;
        GameHost.Frame(GameHost.FrameClock() + 1.0 / 60.0);
    }

    static AudioSource SourceOf(Rig rig, InteractiveMusicState state)
    {
        AudioClip clip = state.clip.clip;
        foreach (AudioSource source in rig.animator.GetComponents<AudioSource>())
        {
            if (source.clip == clip)
                return source;
        }
        Assert.Fail("no source plays " + clip.name);
        return null;
    }

    static List<string> Events(AudioProbe probe, string clipName)
    {
        var events = new List<string>();
        foreach (AudioProbe.ChannelEvent entry in probe.Trace())
        {
            if (entry.resource.EndsWith(clipName, StringComparison.Ordinal))
                events.Add((entry.start ? "start " : "end ") + entry.dspSample + " " + entry.offset);
        }
        return events;
    }

    // Whole blocks until the audio clock reads t or just after.
    static void MixTo(double t)
    {
        int blocks = (int)Math.Ceiling((t - AudioSettings.dspTime) * GameHost.Rate / GameHost.Block - 1e-9);
        Assert.IsTrue(blocks <= 0 || GameHost.MixBlocks(blocks), "mixed to " + t);
    }

    [Test]
    public void QuantizationEveryFourBarsCountsFromTheClipsOwnStart()
    {
        Rig rig = Make(95.0, 480000);
        rig.a.transitionEvery = 4;
        var probe = new AudioProbe();
        FrameAt(95.0);
        Assert.AreEqual(96.0, rig.main.ScheduledTime, "the first schedule is the next bar");
        MixTo(96.0);
        FrameAt(96.0);
        MixTo(101.0);
        FrameAt(101.0);
        Assert.AreEqual(2, rig.a.CyclePosition(), "two whole bars played");
        rig.animator.SetTrigger("ToB");
        FrameAt(101.0);
        Assert.AreEqual(104.0, rig.main.ScheduledTime, "two bars after the bar at or before 101.0");
        MixTo(104.5);
        FrameAt(104.5);
        Assert.AreEqual(new List<string> {"start 4608000 0", "end 4992000 0"}, Events(probe, rig.a.clip.clip.name), "the old loop");
        Assert.AreEqual(new List<string> {"start 4992000 0"}, Events(probe, rig.b.clip.clip.name), "the new loop");
    }

    [Test]
    public void QuantizationOnTheBeatOfAStoppedSourceIsTheNextBeat()
    {
        Rig rig = Make(9.0);
        rig.b.quantization = TransitionQuantization.Beat;
        rig.b.transitionEvery = 4;
        rig.b.clip = null;
        FrameAt(9.0);
        rig.animator.SetTrigger("ToB");
        FrameAt(9.0);
        rig.animator.SetTrigger("Stop");
        FrameAt(10.1);
        Assert.AreEqual(10.5, rig.main.ScheduledTime, "a silent source changes at the next beat");
    }

    [Test]
    public void BarsToSkipStartTheClipInsideIt()
    {
        Rig rig = Make(0.5, 480000);
        rig.b.barsToSkip = 2;
        rig.loop.clip = null; // the other layer's loop would click on the same bar
        var probe = new AudioProbe();
        FrameAt(0.5);
        rig.animator.SetTrigger("ToB");
        FrameAt(0.5);
        Assert.AreEqual(2.0, rig.main.ScheduledTime, "the next bar");
        Assert.AreEqual(192000, SourceOf(rig, rig.b).timeSamples, "two bars of a 48 kHz clip");
        MixTo(2.1);
        FrameAt(2.1);
        Assert.AreEqual(new long[] {96000}, probe.StartsOf(rig.b.clip.clip.name), "started on the next bar");
        // The clip's click is its first sample: from two bars in, the loop reaches it after the
        // 288000 samples left of the clip, not on the bar itself.
        MixTo(8.1);
        FrameAt(8.1);
        Assert.AreEqual(new long[] {384000}, Clicks(probe.Mix(0, 388800)), "heard only where the loop comes round");
    }

    static long[] Clicks(float[] mix)
    {
        var clicks = new List<long>();
        for (int i = 0; i < mix.Length; i++)
        {
            if (mix[i] != 0f)
                clicks.Add(i);
        }
        return clicks.ToArray();
    }

    [Test]
    public void QuantizationStopClipStartsWhereTheLoopEnds()
    {
        Rig rig = Make(0.5);
        rig.a.stopClip = NewClip(4800);
        var probe = new AudioProbe();
        FrameAt(0.5);
        MixTo(2.1);
        FrameAt(2.1);
        MixTo(2.5);
        rig.animator.SetTrigger("ToB");
        FrameAt(2.5);
        Assert.AreEqual(4.0, rig.main.ScheduledTime, "the next bar");
        MixTo(4.2);
        FrameAt(4.2);
        Assert.AreEqual(new List<string> {"start 96000 0", "end 192000 0"}, Events(probe, rig.a.clip.clip.name), "the loop ends on the bar");
        Assert.AreEqual(new List<string> {"start 192000 0", "end 196800 0"}, Events(probe, rig.a.stopClip.clip.name), "the ending starts there");
    }

    [Test]
    public void PlayOnEnterStartsAtTheEntryFramesBlock()
    {
        Rig rig = Make(0.5);
        rig.b.playOnEnter = true;
        var probe = new AudioProbe();
        FrameAt(0.5);
        MixTo(0.5);
        long entered = (long)Math.Round(AudioSettings.dspTime * GameHost.Rate);
        rig.animator.SetTrigger("ToB");
        FrameAt(0.5);
        Assert.AreEqual(2.0, rig.main.ScheduledTime, "the schedule lies ahead");
        MixTo(0.6);
        FrameAt(0.6);
        Assert.AreEqual(new long[] {entered}, probe.StartsOf(rig.b.clip.clip.name), "started with the entry frame's block, not at 96000");
    }

    [Test]
    public void MusicStopStateStopsOnlyItsLayersGroup()
    {
        Rig rig = Make(0.5);
        FrameAt(0.5);
        MixTo(2.1);
        FrameAt(2.1);
        rig.animator.SetTrigger("ToB");
        FrameAt(2.1);
        MixTo(4.1);
        FrameAt(4.1);
        Assert.IsTrue(SourceOf(rig, rig.b).isPlaying && SourceOf(rig, rig.loop).isPlaying, "both layers sound");
        rig.animator.SetTrigger("Stop");
        FrameAt(4.1);
        MixTo(4.2);
        FrameAt(4.2);
        Assert.IsFalse(SourceOf(rig, rig.a).isPlaying, "the first state's source is silent");
        Assert.IsFalse(SourceOf(rig, rig.b).isPlaying, "the layer is silent");
        Assert.IsTrue(SourceOf(rig, rig.loop).isPlaying, "the other layer keeps sounding");
    }

    // A silent state that also carries a clipless music state schedules the next change on the
    // bar grid when left, however long after the layer was bound.
    [Test]
    public void QuantizationAfterAClipLessSilentStateStaysOnTheBar()
    {
        Rig rig = Make(0.5);
        var probe = new AudioProbe();
        FrameAt(0.5);
        rig.animator.SetTrigger("ToB");
        FrameAt(0.5);
        rig.animator.SetTrigger("Stop");
        FrameAt(1.0);
        MixTo(7.3);
        FrameAt(7.3);
        rig.animator.SetTrigger("Back");
        FrameAt(7.3);
        Assert.AreEqual(8.0, rig.main.ScheduledTime, "the bar after 7.3");
        MixTo(8.1);
        FrameAt(8.1);
        Assert.AreEqual(new long[] {384000}, probe.StartsOf(rig.a.clip.clip.name), "the loop starts on the bar, not at 7.3 s");
    }

    [Test]
    public void ResetTriggersClearsATriggerOfTheLeavingStatesLastFrame()
    {
        Rig rig = Make(0.5);
        FrameAt(0.5);
        rig.animator.SetTrigger("Other");
        rig.animator.SetTrigger("ToB");
        FrameAt(0.5);
        Assert.IsFalse(rig.animator.GetBool(Animator.StringToHash("Other")), "cleared when the transition was scheduled");
    }

    [Test]
    public void AQuantizationOutsideTheEnumerationLogsAndYieldsMinusOne()
    {
        Rig rig = Make(0.5);
        rig.a.quantization = (TransitionQuantization)7;
        FrameAt(0.5);
        Log.Drain();
        rig.animator.SetTrigger("ToB");
        FrameAt(0.5);
        Assert.AreEqual(-1.0, rig.main.ScheduledTime, "the error's result is the schedule");
        LogEntry entry = Assert.LogContains("InteractiveMusicState: 7 is not a transition quantization.");
        Assert.AreEqual(Engine.InstanceIDOf(rig.a), entry.instanceID, "the state is the context");
    }

    [Test]
    public void SetParameterDrivesTheNamedFloat()
    {
        Rig rig = Make(0.5);
        rig.main.parameterName = "Level";
        rig.main.SetAnimator(null);
        rig.main.SetAnimator(rig.animator);
        FrameAt(0.5);
        rig.main.SetParameter(0.75f);
        Assert.AreEqual(0.75f, rig.animator.GetFloat("Level"));
        rig.side.SetParameter(0.25f);
        Assert.AreEqual(0.75f, rig.animator.GetFloat("Level"), "a controller without a name sets nothing");
    }

    [Test]
    public void TheLayerStateBehaviourWithoutAnAnimatorRaisesItsError()
    {
        GameHost.Start();
        var stop = ScriptableObject.CreateInstance<MusicStopState>();
        Assert.AreEqual(-1, stop.Layer);
        var error = Assert.Throws<InvalidOperationException>(() => { Animator unused = stop.Animator; });
        Assert.AreEqual("The layer state behaviour has no animator yet.", error.Message);
    }

    [TestCase("quantization", "The type of quantization that is used for transitions")]
    [TestCase("transitionEvery", "Transition can happen every x transition units")]
    [TestCase("barsToSkip", "How many bars to skip when starting the loop")]
    [TestCase("stopClip", "If this is set, it is played as a one shot when the Audio Clip is stopped")]
    [TestCase("playOnEnter", "if set the music will be played OnStateEnter isntead of waiting for transition")]
    public void TheFieldsCarryTheirTooltips(string field, string tooltip)
    {
        FieldInfo info = typeof(InteractiveMusicState).GetField(field);
        var attributes = info.GetCustomAttributes(typeof(TooltipAttribute), false);
        Assert.AreEqual(1, attributes.Length, field);
        Assert.AreEqual(tooltip, ((TooltipAttribute)attributes[0]).tooltip);
    }
}

// The test host lists only the test assembly among its script assemblies, so the animator's
// clones resolve their scripts there: the game's behaviours, unchanged, under test-assembly names.
public class TestMainController : MusicLayerController {}
public class TestSideController : MusicLayerController {}
public class TestStateA : InteractiveMusicState {}
public class TestStateB : InteractiveMusicState {}
public class TestSideLoop : InteractiveMusicState {}
public class TestStopState : MusicStopState {}
public class TestSilentState : InteractiveMusicState {}
