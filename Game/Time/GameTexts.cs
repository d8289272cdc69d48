// The game's own log and format texts, written once.
public static partial class GameTexts
{
    public const string StepRefused = "GameClock: a physics step of {0} s was refused; the step stays {1} s.";
    public const string NoAnimatorYet = "The layer state behaviour has no animator yet.";
    public const string UnknownQuantization = "InteractiveMusicState: {0} is not a transition quantization.";
    public const string SceneOutsideBuild = "LevelManager: the scene '{0}' (build index {1}) is not among the {2} scenes of the build; it counts as a level outside the numbering.";
    public const string LevelLoaded = "LevelLoader: loaded the scene {0}.";
    public const string IntroActionWaits = "VideoIntro: {0} has not ended yet; the action runs when it does.";
    public const string IntroActionAtOnce = "VideoIntro: {0} has ended; the action runs at once.";
    public const string IntroFinished = "VideoIntro: {0} ended; running {1} waiting actions.";
    public const string MenuLevelChanged = "MenuController: a level is running: ";
    public const string BootstrapInitializer = "GameBootstrap: initializing the platform with {0}.";
    public const string BootstrapPersistentScene = "GameBootstrap: loading the persistent scene at build index {0}.";
    public const string SampleCountOutOfRange = "BeatClock: {0} {1} at {2} Hz is no 32-bit sample count; using {3}.";
    public const string CloudErrorPrefix = "ProgressStore: the cloud store failed: ";
    public const string HitRecordFormat = "HitRecord: owner {0}, target {1}, contact {2}, side {3}, tangent {4}";
    public const string HitRingFull = "Ball: {0} already waits on four contacts; the contact with {1} is not recorded.";
    public const string TriggerWithoutTarget = "Ball: the trigger {0} on layer {1} carries no BallTarget; balls ignore it.";
    public const string CatcherWithoutCell = "VariantCatcher: {0} has no SpriteLayerSwitcher on its object; the rising figure does not hear of its catches.";
    public const string MoverWithoutAnchors = "ParentedMover: {0} has no two end points beside it under its parent; it does not slide.";
    public const string HitWalkBounded = "Ball: {0} re-predicted its contacts more than {1} times in one fixed step; the rest waits for the next step.";
    public const string ActorWithoutCell = "Actor: {0} has no board cell to stand on; it stays off the board.";
    public const string RunRefused = "Ball: {0} cannot start a run from {1} at {2} towards {3}.";
}
