// The game's own log and format texts, written once.
public static class GameTexts
{
    public const string StepRefused = "GameClock: a physics step of {0} s was refused; the step stays {1} s.";
    public const string NoAnimatorYet = "The layer state behaviour has no animator yet.";
    public const string UnknownQuantization = "InteractiveMusicState: {0} is not a transition quantization.";
    public const string SceneOutsideBuild = "LevelManager: the scene '{0}' (build index {1}) is not among the {2} scenes of the build; it counts as a level outside the numbering.";
    public const string LevelLoaded = "LevelLoader: loaded the scene {0}.";
    public const string BootstrapInitializer = "GameBootstrap: initializing the platform with {0}.";
    public const string BootstrapPersistentScene = "GameBootstrap: loading the persistent scene at build index {0}.";
    public const string SampleCountOutOfRange = "BeatClock: {0} {1} at {2} Hz is no 32-bit sample count; using {3}.";
    public const string CloudErrorPrefix = "ProgressStore: the cloud store failed: ";
}
