// The game's own log and format texts, written once.
public static class GameTexts
{
    public const string StepRefused = "GameClock: a physics step of {0} s was refused; the step stays {1} s.";
    public const string NoAnimatorYet = "The layer state behaviour has no animator yet.";
    public const string UnknownQuantization = "InteractiveMusicState: {0} is not a transition quantization.";
}
