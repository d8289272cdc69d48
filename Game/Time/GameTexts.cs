// The game's own log and format texts, written once.
public static class GameTexts
{
    public const string StepRefused = "GameClock: a physics step of {0} s was refused; the step stays {1} s.";
}
