using System.Runtime.CompilerServices;
using KestuEngine;
using KestuEngine.Audio;
using KestuTest;
using Platform;

namespace KestuTest
{
    // The game's mixer as the content builder writes it: "MasterVolume", "MusicVolume",
    // "SfxVolume" and "BonusVolume" exposed, one per process.
    public static class GameMixers
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AudioMixer NewGameMixer();

        public static float Read(AudioMixer mixer, string parameter)
        {
            float value;
            Assert.IsTrue(mixer.GetFloat(parameter, out value), "the mixer reads " + parameter);
            return value;
        }
    }

    // Keys of the platform's keyboard (key codes).
    public static class GameKeys
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Set(int key, bool down);
    }
}

namespace ScreenChecks
{
// The menu controller on a real animator of the menu's bools and the game's mixer, with the
// level manager's level events and the saved sound setting in files the test keeps in memory.
// Frames are a quarter second long, so unscaled times are exact.
public class MenuController
{
    const string Controller = @"{""name"": ""MenuController"", ""clips"": [""Idle""],
        ""parameters"": [{""name"": ""Active"", ""type"": ""bool""}, {""name"": ""Locked"", ""type"": ""bool""},
                       {""name"": ""SoundOn"", ""type"": ""bool""}, {""name"": ""TitleShown"", ""type"": ""bool""},
                       {""name"": ""MenuShown"", ""type"": ""bool""}, {""name"": ""Overlay"", ""type"": ""bool""},
                       {""name"": ""Overlay2"", ""type"": ""bool""}],
        ""layers"": [{""name"": ""Base"", ""stateMachine"": {""defaultState"": ""Idle"", ""states"": [{""name"": ""Idle"", ""motion"": ""Idle""}]}}]}";
    const int Escape = 27;
    const double FrameLength = 0.25;

    ProgressFlow.MemoryFiles files;
    LevelManager manager;
    AudioMixer mixer;
    global::MenuController menu;
    int started;
    int currentLevel = -1;

    void Services()
    {
        GameHost.Start();
        files = ScriptableObject.CreateInstance<ProgressFlow.MemoryFiles>();
        var services = new GameObject("Services").AddComponent<PlatformServices>();
        ProgressFlow.Wire(services, "fileManager", new FileManagerReference(), files);
        manager = new GameObject("Managers").AddComponent<LevelManager>();
        mixer = GameMixers.NewGameMixer();
        Assert.IsNotNull(mixer, "the game mixer");
        GameHost.SetTimeScale(1f);
    }

    global::MenuController Menu(bool pauseGame)
    {
        var holder = new GameObject("Canvas");
        holder.SetActive(false);
        holder.AddComponent<Animator>().runtimeAnimatorController = GameAnimators.NewController(Controller);
        global::MenuController controller = holder.AddComponent<global::MenuController>();
        controller.mixer = mixer;
        controller.pauseGame = pauseGame;
        controller.panel = new GameObject("Panel");
        controller.panel.SetActive(false);
        controller.onStart.AddListener(() => started++);
        holder.SetActive(true);
        Frame();
        return controller;
    }

    void Make(bool pauseGame = true)
    {
        Services();
        menu = Menu(pauseGame);
    }

    static void Frame()
    {
        GameHost.NextFrame(FrameLength);
    }

    static void FramesFor(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += FrameLength)
            Frame();
    }

    static void Key(int key)
    {
        GameKeys.Set(key, true);
        Frame();
        GameKeys.Set(key, false);
        Frame();
    }

    bool Bool(string name)
    {
        return menu.GetComponent<Animator>().GetBool(Animator.StringToHash(name));
    }

    // The home scene entered: the title comes up (no level number).
    void EnterHome()
    {
        EnterLevel(-1);
    }

    void EnterLevel(int level)
    {
        manager.RaiseLevelChanged(currentLevel, level);
        currentLevel = level;
    }

    static MenuTiming Timing(float advanceDelay, bool holdTitle, float minTitleTime)
    {
        MenuTiming timing = new GameObject("Timing").AddComponent<MenuTiming>();
        timing.advanceDelay = advanceDelay;
        timing.holdTitle = holdTitle;
        timing.minTitleTime = minTitleTime;
        return timing;
    }

    [Test]
    public void WithoutTimingTheMenuFollowsTheTitleAfterFiveSeconds()
    {
        Make();
        EnterHome();
        Assert.IsTrue(menu.TitleShown && Bool("TitleShown"), "the title is up");
        float shownAt = Time.unscaledTime;
        while (Time.unscaledTime - shownAt < 4.75f)
            Frame();
        Assert.IsFalse(menu.MenuShown, "not before 5 s");
        Frame();
        Assert.AreEqual(5f, Time.unscaledTime - shownAt);
        Assert.IsTrue(menu.MenuShown && Bool("MenuShown"), "the menu at 5 s");
        Assert.IsFalse(menu.TitleShown || Bool("TitleShown"), "the title gone");
        Assert.LogContains("MenuController: a level is running: False");
    }

    [Test]
    public void AHeldTitleNeverAdvancesByItself()
    {
        Make();
        Timing(1f, true, -1f);
        EnterHome();
        FramesFor(30.0);
        Assert.IsFalse(menu.MenuShown);
        Assert.IsTrue(float.IsPositiveInfinity(menu.AdvanceTime - Time.unscaledTime));
        menu.Continue();
        Assert.IsTrue(menu.MenuShown, "a tap still skips it");
        menu.Continue();
        Assert.AreEqual(1, started, "the next tap starts");
    }

    [Test]
    public void ATapSkipsTheTitleOnlyAfterItsMinimumTimeStrictly()
    {
        Make();
        MenuTiming timing = Timing(10f, false, -1f);
        EnterHome();
        menu.Continue();
        Assert.IsTrue(menu.MenuShown, "minTitleTime -1: at once");
        Assert.AreEqual(0, started);

        timing.minTitleTime = 2f;
        EnterHome();
        float shownAt = Time.unscaledTime;
        FramesFor(2.0);
        Assert.AreEqual(2f, Time.unscaledTime - shownAt);
        menu.Continue();
        Assert.IsFalse(menu.MenuShown, "exactly 2 s is not enough");
        Frame();
        menu.Continue();
        Assert.IsTrue(menu.MenuShown, "a frame later it works");
        Assert.AreEqual(0, started, "the tap only showed the menu");
    }

    [Test]
    public void EscapeClosesThePanelThenPausesAndResumesTheLevel()
    {
        Make();
        EnterLevel(1);
        Assert.IsTrue(menu.InLevel);
        Assert.IsFalse(menu.TitleShown, "no title in a level");
        menu.SetPanelOpen(true);
        Assert.IsTrue(menu.panel.activeSelf);
        Key(Escape);
        Assert.IsFalse(menu.PanelOpen || menu.panel.activeSelf, "the panel closed");
        Assert.IsFalse(menu.IsPaused, "and nothing else");
        Assert.AreEqual(1f, GameScenes.TimeScale());
        Key(Escape);
        Assert.IsTrue(menu.IsPaused && Bool("Active"), "paused");
        Assert.AreEqual(0f, GameScenes.TimeScale(), "the level manager paused the game");
        Key(Escape);
        Assert.IsFalse(menu.IsPaused || Bool("Active"), "resumed");
        Assert.AreEqual(1f, GameScenes.TimeScale());
    }

    [Test]
    public void TheLockRefusesPauseAndResumeButContinueUnpauses()
    {
        Make();
        EnterLevel(2);
        menu.SetLocked(true);
        menu.Pause();
        Assert.IsFalse(menu.IsPaused, "pause refused while locked");
        menu.SetLocked(false);
        menu.Pause();
        Assert.IsTrue(menu.IsPaused);
        menu.SetLocked(true);
        menu.Back();
        Assert.IsTrue(menu.IsPaused, "resume refused while locked");
        menu.Continue();
        Assert.IsFalse(menu.IsPaused, "Continue unpauses even locked");
        Assert.AreEqual(1f, GameScenes.TimeScale());
    }

    [Test]
    public void WithoutPauseGameThePauseScreenShowsButTheGameRuns()
    {
        Make(false);
        EnterLevel(1);
        menu.Pause();
        Assert.IsTrue(menu.IsPaused && Bool("Active"), "the pause screen");
        Assert.AreEqual(1f, GameScenes.TimeScale(), "the game is not paused");
    }

    [Test]
    public void LosingTheFocusOrBeingPausedPausesAndGainingItDoesNothing()
    {
        Make();
        EnterLevel(1);
        menu.gameObject.SendMessage("OnApplicationFocus", true);
        Assert.IsFalse(menu.IsPaused, "gaining the focus");
        menu.gameObject.SendMessage("OnApplicationFocus", false);
        Assert.IsTrue(menu.IsPaused, "losing it");
        menu.Resume();
        menu.gameObject.SendMessage("OnApplicationPause", false);
        Assert.IsFalse(menu.IsPaused, "resumed by the system");
        menu.gameObject.SendMessage("OnApplicationPause", true);
        Assert.IsTrue(menu.IsPaused, "paused by the system");
    }

    [Test]
    public void EveryLevelChangeEndsThePauseAndClosesTheOverlays()
    {
        Make();
        var disabled = new GameObject("Board").AddComponent<global::TapButton>();
        menu.overlayDisables = new Behaviour[] {disabled, null};
        EnterLevel(1);
        menu.Pause();
        menu.SetOverlay(true);
        menu.SetSecondOverlay(true);
        Assert.IsTrue(menu.IsOverlayOpen && menu.IsSecondOverlayOpen);
        Assert.IsFalse(disabled.enabled, "disabled under the overlay");
        EnterLevel(2);
        Assert.IsFalse(menu.IsPaused || menu.IsOverlayOpen || menu.IsSecondOverlayOpen || menu.MenuShown || menu.TitleShown);
        Assert.IsTrue(disabled.enabled, "enabled again");
        Assert.AreEqual(1f, GameScenes.TimeScale());
        EnterHome();
        Assert.IsTrue(menu.TitleShown, "out of a level the title comes up again");
    }

    [Test]
    public void TheSoundSwitchMutesTheMixerAndTheNextStartKeepsItOff()
    {
        Make();
        Assert.IsTrue(menu.AudioOn && Bool("SoundOn"), "on by default");
        Assert.AreEqual(0f, GameMixers.Read(mixer, "MasterVolume"));
        menu.ToggleAudio();
        Assert.IsFalse(menu.AudioOn || Bool("SoundOn"));
        Assert.AreEqual(-80f, GameMixers.Read(mixer, "MasterVolume"));
        Assert.AreEqual("{\"value\":true}", files.Files["BoolSetting.json"], "the sound saved as off");

        Object.DestroyImmediate(menu.gameObject);
        mixer.ClearFloat("MasterVolume");
        menu = Menu(true);
        Assert.IsFalse(menu.AudioOn || Bool("SoundOn"), "restored off from the saved record");
        Assert.AreEqual(-80f, GameMixers.Read(mixer, "MasterVolume"));
        menu.ToggleAudio();
        Frame();
        Assert.AreEqual(0f, GameMixers.Read(mixer, "MasterVolume"), "the mixer's own value again");
        Assert.AreEqual("{\"value\":false}", files.Files["BoolSetting.json"]);
    }
}
}
