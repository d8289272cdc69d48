using KestuEngine;

// Something a ball can meet. The ball predicts the contact on the music grid; the target's hit
// sound is scheduled for that moment and the target reacts once the game clock reaches it. The
// default reaction bounces the ball off the face it met.
public class BallTarget : MonoBehaviour
{
    public SoundCue hitCue;

    const float FacingDeadZone = 0.15f;

    public virtual Collider2D GetCollider()
    {
        return GetComponent<Collider2D>();
    }

    public virtual int Kind()
    {
        return 3;
    }

    public virtual void OnReset()
    {
    }

    public virtual bool IsHorizontalContact(Vector2 point, Vector2 direction)
    {
        Vector3 p = transform.position;
        return System.Math.Abs(p.x - point.x) > System.Math.Abs(p.y - point.y);
    }

    public virtual bool CanBeHitBy(Ball ball, int signX, int signY)
    {
        return signX == ball.DirectionX || signY == ball.DirectionY;
    }

    public virtual bool Accepts(HitRecord record)
    {
        return true;
    }

    // The ball's own record: a target may move its contact time.
    public virtual void OnApproach(ref HitRecord record)
    {
        if (hitCue != null)
            hitCue.PlayAt(record.contactTime);
    }

    // True when the hit is handled.
    public virtual bool OnHit(HitRecord record)
    {
        Ball ball = record.owner;
        Vector2 d = ball.Direction;
        float dx = d.x;
        float dy = d.y;
        if ((record.side & Directions.Horizontal) != 0)
            dx = -dx;
        else if ((record.side & Directions.Vertical) != 0)
            dy = -dy;
        ball.Shoot(true, record.contactPosition, record.contactTime, new Vector2(dx, dy));
        return true;
    }

    public bool FacesBall(Ball ball, Vector2 point)
    {
        Vector3 p = transform.position;
        Vector2 signs = GameUtil.SignWithDeadZone(new Vector2(p.x - point.x, p.y - point.y), FacingDeadZone);
        return CanBeHitBy(ball, (int)signs.x, (int)signs.y);
    }

    public bool ShouldReact(HitRecord record)
    {
        return FacesBall(record.owner, record.contactPosition) && Accepts(record);
    }

    // False once the target has handled the hit or no longer reacts; true while it still steers
    // the ball.
    public bool React(HitRecord record)
    {
        return ShouldReact(record) && !OnHit(record);
    }
}
