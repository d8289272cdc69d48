using System.Collections.Generic;
using KestuEngine;
using KestuEngine.SceneManagement;
using KestuTest;

// The level manager on the activation of real scenes (empty ones of the test's names, outside
// the build list), the scene-name parser and the build layout of the progress store.
public class LevelFlow
{
    readonly List<string> events = new List<string>();

    LevelManager MakeManager()
    {
        GameHost.Start();
        LevelManager manager = new GameObject("Managers").AddComponent<LevelManager>();
        manager.onLevelChanged.AddListener(isLevel => events.Add("onLevelChanged " + isLevel));
        manager.onLevelNumberChanged.AddListener(() => events.Add("onLevelNumberChanged"));
        manager.LevelChanged += isLevel => events.Add("LevelChanged " + isLevel);
        manager.LevelNumberChanged += level => events.Add("LevelNumberChanged " + level);
        manager.LevelEntered += () => events.Add("LevelEntered");
        Frame();
        return manager;
    }

    static void Frame()
    {
        GameHost.Frame(GameHost.FrameClock() + 1.0 / 60.0);
    }

    // A new loaded scene of the name made active.
    List<string> Activate(string name)
    {
        events.Clear();
        GameScenes.NewScene(name);
        Scene scene = SceneManager.GetSceneAt(SceneManager.sceneCount - 1);
        Assert.AreEqual(name, scene.name);
        Assert.IsTrue(SceneManager.SetActiveScene(scene), "activated " + name);
        return new List<string>(events);
    }

    [Test]
    public void EventsFollowTheLevelNumbersOfActivatedScenes()
    {
        LevelManager manager = MakeManager();
        Assert.AreEqual(1, SceneManager.sceneCount, "only the manager's own scene");
        Assert.AreEqual(0, events.Count, "the start with one scene raises nothing");
        Assert.AreEqual(-1, manager.CurrentLevel);

        // The serialized listeners run in the manager's relays, subscribed before the test's handlers.
        Assert.AreEqual(new List<string> {"onLevelChanged True", "LevelChanged True", "onLevelNumberChanged", "LevelNumberChanged 3", "LevelEntered"},
            Activate("Level3"), "-1 to 3");
        Assert.AreEqual(3, manager.CurrentLevel);
        Assert.AreEqual(new List<string> {"onLevelNumberChanged", "LevelNumberChanged 4", "LevelEntered"}, Activate("Level4"), "3 to 4");
        Assert.AreEqual(new List<string> {"onLevelNumberChanged", "LevelNumberChanged 4", "LevelEntered"}, Activate("Level4"), "4 to 4 again");

        Assert.AreEqual(new List<string> {"onLevelNumberChanged", "LevelNumberChanged 999", "LevelEntered"}, Activate("Workshop"),
            "a scene outside the build counts as 999");
        Assert.LogContains("LevelManager: the scene '' (build index -1) is not among the 0 scenes of the build; it counts as a level outside the numbering.");
        Assert.AreEqual(999, manager.CurrentLevel);
    }

    [TestCase(0.5f)]
    [TestCase(0f)]
    [TestCase(2f)]
    public void EventsPauseAndResumeRestoreTheTimeScaleExactly(float before)
    {
        GameHost.Start();
        LevelManager manager = new GameObject("Managers").AddComponent<LevelManager>();
        GameHost.SetTimeScale(before);
        manager.SetPaused(true);
        Assert.AreEqual(0f, GameScenes.TimeScale());
        Assert.IsTrue(GameScenes.ListenerPaused(), "the listener paused");
        manager.SetPaused(false);
        Assert.AreEqual(1f, GameScenes.TimeScale());
        Assert.IsFalse(GameScenes.ListenerPaused(), "the listener resumed");
    }

    [TestCase(null, -1, -1)]
    [TestCase("Level3", 3, -1)]
    [TestCase("Assets/Scenes/Level12.scene", 12, -1)]
    [TestCase("Assets/Scenes/Special/Bonus1.scene", -1, 1)]
    [TestCase("Bonus2", -1, 2)]
    [TestCase("Home", -1, -1)]
    [TestCase("MyLevel3", -1, -1)]
    [TestCase("Level3.unity", -1, -1)]
    public void EventsParserReadsLevelAndSecondaryNumbers(string name, int level, int secondary)
    {
        Assert.AreEqual(level, SceneLevelParser.LevelFromSceneName(name), "level of " + name);
        Assert.AreEqual(secondary, SceneLevelParser.SecondaryFromSceneName(name), "secondary of " + name);
    }

    [Test]
    public void EventsParserOfNoTextIsMinusOne()
    {
        Assert.AreEqual(-1, SceneLevelParser.Parse(null, null));
    }

    static ProgressStore FiveScenes()
    {
        var store = ScriptableObject.CreateInstance<ProgressStore>();
        store.managerSceneIndex = 1;
        store.firstSceneIndex = 2;
        store.firstLevelIndex = 3;
        store.sceneNames = new[] {"Startup", "Persistent", "Menu", "Level1", "Level2"};
        return store;
    }

    [TestCase(2, 4)]
    [TestCase(5, 4)]
    [TestCase(0, 2)]
    [TestCase(1, 3)]
    public void BootBuildIndexOfLevel(int level, int buildIndex)
    {
        GameHost.Start();
        Assert.AreEqual(buildIndex, FiveScenes().BuildIndexOfLevel(level));
    }

    [TestCase(2, 0)]
    [TestCase(3, 1)]
    [TestCase(4, 2)]
    [TestCase(0, 0)]
    [TestCase(5, -1)]
    public void BootLevelAtBuildIndex(int buildIndex, int level)
    {
        GameHost.Start();
        Assert.AreEqual(level, FiveScenes().LevelAtBuildIndex(buildIndex));
    }

    [Test]
    public void BootALoadedContentSceneIsOnlyMadeActiveAndTheLoaderIsReady()
    {
        GameHost.Start();
        GameScenes.NewScene("Level3");
        Scene content = SceneManager.GetSceneAt(SceneManager.sceneCount - 1);
        var managers = new GameObject("Managers");
        managers.SetActive(false);
        LevelManager manager = managers.AddComponent<LevelManager>();
        LevelLoader loader = managers.AddComponent<LevelLoader>();
        loader.store = FiveScenes();
        int ready = 0;
        loader.onReady.AddListener(() => ready++);
        manager.LevelNumberChanged += level => events.Add("LevelNumberChanged " + level);
        managers.SetActive(true);
        Assert.IsFalse(loader.IsReady);
        Frame();
        Assert.IsTrue(loader.IsReady, "ready");
        Assert.AreEqual(1, ready, "onReady once");
        Assert.IsFalse(loader.IsLoading, "nothing loaded");
        Assert.IsTrue(SceneManager.GetActiveScene() == content, "the content scene made active");
        Assert.AreEqual(new List<string> {"LevelNumberChanged 3"}, events, "the manager followed");
        Assert.AreEqual(-1, loader.CurrentBuildIndex, "a scene outside the build list counts as content");
    }

    [Test]
    public void BootNextAndPreviousIndicesStopAtTheEnds()
    {
        GameHost.Start();
        var holder = new GameObject("Loader");
        holder.SetActive(false);
        LevelLoader loader = holder.AddComponent<LevelLoader>();
        loader.store = FiveScenes();
        Assert.AreEqual(4, loader.NextIndex(3));
        Assert.AreEqual(-1, loader.NextIndex(4), "after the last index");
        Assert.AreEqual(3, loader.PreviousIndex(4));
        Assert.AreEqual(-1, loader.PreviousIndex(3), "before the first level");
        Assert.AreEqual("Level1", loader.GetScenePath(3));
        Assert.AreEqual("", loader.GetScenePath(5), "out of range");
        Assert.AreEqual("", loader.GetScenePath(-1), "out of range");
        Assert.IsNull(loader.LoadLevel(7, true), "nothing to load");
        Object.DestroyImmediate(holder);
    }
}

namespace GameFlowTests
{
// The scene animator flow on a real animator whose triggers it sets (the fixture takes the
// flow's name for its suite).
public class SceneAnimatorFlow
{
    const string Description = @"{""name"": ""Looks"", ""clips"": [""A""],
        ""parameters"": [{""name"": ""MusicDefault"", ""type"": ""trigger""}, {""name"": ""LookDefault"", ""type"": ""trigger""},
                       {""name"": ""MusicHome"", ""type"": ""trigger""}, {""name"": ""LookHome"", ""type"": ""trigger""},
                       {""name"": ""MusicL3"", ""type"": ""trigger""}, {""name"": ""LookL3"", ""type"": ""trigger""}],
        ""layers"": [{""name"": ""Base"", ""stateMachine"": {""defaultState"": ""Idle"", ""states"": [{""name"": ""Idle"", ""motion"": ""A""}]}}]}";

    static readonly string[] Triggers = {"MusicDefault", "LookDefault", "MusicHome", "LookHome", "MusicL3", "LookL3"};

    static TriggerEntry Entry(string suffix)
    {
        var entry = ScriptableObject.CreateInstance<TriggerEntry>();
        entry.suffix = suffix;
        return entry;
    }

    // The flow in the manager's scene with its loader; the flow wakes with the manager there.
    static global::SceneAnimatorFlow Make(int firstSceneIndex, out Animator animator)
    {
        GameHost.Start();
        var managers = new GameObject("Managers");
        managers.SetActive(false);
        managers.AddComponent<LevelManager>();
        LevelLoader loader = managers.AddComponent<LevelLoader>();
        var store = ScriptableObject.CreateInstance<ProgressStore>();
        store.firstSceneIndex = firstSceneIndex;
        store.sceneNames = new[] {"Startup", "Persistent", "Home", "Level1", "Level2", "Bonus1", "Level3"};
        loader.store = store;
        global::SceneAnimatorFlow flow = managers.AddComponent<global::SceneAnimatorFlow>();
        animator = GameAnimators.Play("Music", GameAnimators.NewController(Description));
        flow.levelLoader = loader;
        flow.animator = animator;
        flow.levelEntries = new[] {Entry("Home"), null, null, Entry("L3")};
        flow.levelEntriesB = new[] {Entry("Home"), null, null, Entry("L3")};
        flow.secondaryEntries = new TriggerEntry[] {null, Entry("B1")};
        managers.SetActive(true);
        Assert.AreSame(flow, global::SceneAnimatorFlow.Instance, "woken");
        GameHost.Frame(GameHost.FrameClock() + 1.0 / 60.0);
        return flow;
    }

    static List<string> SetTriggers(Animator animator)
    {
        var set = new List<string>();
        foreach (string trigger in Triggers)
        {
            if (animator.GetBool(Animator.StringToHash(trigger)))
                set.Add(trigger);
        }
        return set;
    }

    [Test]
    public void ASceneMatchingNeitherPatternFiresTheDefaults()
    {
        Animator animator;
        Make(2, out animator);
        animator.SetTrigger("MusicL3");
        GameScenes.NewScene("Workshop");
        Assert.IsTrue(SceneManager.SetActiveScene(SceneManager.GetSceneAt(SceneManager.sceneCount - 1)));
        Assert.AreEqual(new List<string> {"MusicDefault", "LookDefault"}, SetTriggers(animator), "every trigger reset first, then the defaults");
    }

    [Test]
    public void TheFirstSceneUsesTheFirstEntriesWhateverItsName()
    {
        Animator animator;
        global::SceneAnimatorFlow flow = Make(-1, out animator);
        animator.SetTrigger("LookL3");
        flow.OnLevelEntered();
        Assert.AreEqual(new List<string> {"MusicHome", "LookHome"}, SetTriggers(animator), "the scene outside the build stands at the first scene's index");
    }

    // The calls of the trigger log, ids named after the controller's triggers.
    static List<string> TriggerCalls()
    {
        var calls = new List<string>();
        foreach (string call in GameAnimators.TakeTriggerLog())
        {
            string named = call;
            foreach (string trigger in Triggers)
                named = named.EndsWith(" #" + Animator.StringToHash(trigger)) ? named.Substring(0, named.IndexOf('#')) + trigger : named;
            calls.Add(named);
        }
        return calls;
    }

    [Test]
    public void AnEntryResetsEveryTriggerThenFiresTheMusicBeforeTheLook()
    {
        Animator animator;
        global::SceneAnimatorFlow flow = Make(-1, out animator);
        TriggerCalls();
        flow.OnLevelEntered();
        var expected = new List<string>();
        foreach (string trigger in Triggers)
            expected.Add("reset " + trigger);
        expected.Add("set MusicHome");
        expected.Add("set LookHome");
        Assert.AreEqual(expected, TriggerCalls(), "the trigger log of the entry");
        Assert.AreEqual(new List<string> {"MusicHome", "LookHome"}, SetTriggers(animator));
    }

    [Test]
    public void AnEmptyEntryFiresItsPrefixWithTheDefault()
    {
        Animator animator;
        global::SceneAnimatorFlow flow = Make(2, out animator);
        flow.SetTriggerA(null);
        flow.SetTriggerB(flow.levelEntriesB[3]);
        Assert.AreEqual(new List<string> {"MusicDefault", "LookL3"}, SetTriggers(animator));
    }
}
}

// The flow and music scripts in frames without a scene change allocate nothing.
public class LevelFlowFrames
{
    // Frames first to last, the game clock at 1 s plus a 60th of a second each; the managed
    // objects allocated meanwhile.
    static long Frames(int first, int last)
    {
        long before = Alloc.Count();
        for (int frame = first; frame <= last; frame++)
        {
            GameClock.Time = 1.0 + frame / 60.0;
            GameHost.Frame(GameHost.FrameClock() + 1.0 / 60.0);
        }
        return Alloc.Count() - before;
    }

    [Test]
    public void NoAllocationPerFrameWithoutASceneChange()
    {
        GameHost.Start();
        var managers = new GameObject("Managers");
        managers.SetActive(false);
        managers.AddComponent<LevelManager>();
        MusicDirector director = managers.AddComponent<MusicDirector>();
        director.musicClock = ScriptableObject.CreateInstance<MusicClock>();
        director.divisions = 4;
        managers.SetActive(true);
        float sum = 0f;
        int points = 0;
        director.PhaseChanged += phase => sum += phase;
        director.PointReached += t => points++;
        // Warm up: Start, and both handlers raised once.
        Frames(0, 40);
        // The same frames with the scripts asleep count what the engine allocates by itself.
        managers.SetActive(false);
        long idle = Frames(41, 100);
        managers.SetActive(true);
        long active = Frames(101, 160);
        Assert.AreEqual(idle, active, "managed objects allocated over 60 frames, beyond the engine's own");
        Assert.IsTrue(points == 4 && sum > 0f, "the director ran: " + points + " points");
        Object.DestroyImmediate(managers);
    }
}
