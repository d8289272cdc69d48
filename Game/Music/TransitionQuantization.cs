// Where a music transition may land.
public enum TransitionQuantization
{
    Beat = 0,
    Bar = 1,
    ClipEnd = 2,
    Immediate = 3,
}
