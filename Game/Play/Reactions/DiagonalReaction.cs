using KestuEngine;

// A beat reaction reflecting on a diagonal pair of faces; its animator states are named after the
// horizontal one.
public class DiagonalReaction : BeatReaction
{
    public Direction direction = (Direction)3;

    public override int Kind() { return 2; }

    public override Direction Mask
    {
        get { return direction; }
        set { direction = value; }
    }

    public override int VariantIndex()
    {
        return VariantOf(direction);
    }

    public override int StateHash()
    {
        return StateOf(direction);
    }

    // Diagonal flags show their leading side and play the state named after their horizontal flag.
    public static int VariantOf(Direction flags)
    {
        return (int)Directions.LeadingSide(flags);
    }

    public static int StateOf(Direction flags)
    {
        return Animator.StringToHash(Directions.HorizontalPart(flags).ToString());
    }
}
