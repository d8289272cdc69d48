using KestuEngine;

// A target met only diagonally: the ball must head at it on both axes, and only contacts on the
// faces of one axis count (the vertical faces when flipped).
public abstract class AxisGatedTarget : BallTarget
{
    public abstract bool Flipped { get; }

    public override bool IsHorizontalContact(Vector2 point, Vector2 direction)
    {
        Vector3 p = transform.position;
        Vector2 toTarget = GameUtil.Sign(new Vector2(p.x - point.x, p.y - point.y));
        Vector2 heading = GameUtil.Sign(direction);
        bool diagonal = toTarget.x == heading.x && toTarget.y == heading.y;
        return diagonal ^ Flipped;
    }

    public override bool CanBeHitBy(Ball ball, int signX, int signY)
    {
        return signX == ball.DirectionX && signY == ball.DirectionY;
    }

    public override bool Accepts(HitRecord record)
    {
        return (record.side & (Flipped ? Directions.Vertical : Directions.Horizontal)) != 0;
    }
}
