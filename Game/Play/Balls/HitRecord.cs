using KestuEngine;

// A contact a ball predicts when it enters a target's trigger: where (an edge midpoint of the
// grid) and when (the nearest half step) it meets the target, and on which face.
public struct HitRecord
{
    bool reached;
    bool consumed;
    public Ball owner;
    public BallTarget target;
    public MusicClock clock;
    public Vector2 contactPosition;
    public double contactTime;
    public int side;
    public int tangent;

    public bool Reached { get { return reached; } set { reached = value; } }

    public bool Consumed { get { return consumed; } set { consumed = value; } }

    public void MarkReached()
    {
        reached = true;
    }

    public void SetConsumed(bool value)
    {
        consumed = value;
        if (!value)
            reached = false;
    }

    // Position, side and tangent stay: only a new snapshot replaces them.
    public void Clear()
    {
        owner = null;
        target = null;
        clock = null;
        contactTime = 0.0;
        reached = false;
        consumed = false;
    }

    public void Delay(double divisor)
    {
        contactTime += clock.StepLength / divisor;
    }

    public override string ToString()
    {
        return string.Format(GameTexts.HitRecordFormat, owner, target, contactPosition, side, tangent);
    }
}
