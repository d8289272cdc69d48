using KestuEngine;

// A beat reaction facing one direction; its animator state is named after it.
public class DirectionalReaction : BeatReaction
{
    public Direction direction = Direction.Up;

    public override bool FacesOneDirection { get { return true; } }

    public override Direction Mask
    {
        get { return direction; }
        set { direction = value; }
    }

    public override int VariantIndex()
    {
        return (int)direction;
    }

    public override int StateHash()
    {
        return Animator.StringToHash(direction.ToString());
    }
}
