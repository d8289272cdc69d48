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
        return (int)Directions.LeadingSide(direction);
    }

    public override int StateHash()
    {
        return Animator.StringToHash(Directions.HorizontalPart(direction).ToString());
    }
}
