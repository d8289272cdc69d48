using System;
using KestuEngine;

// Carries a ball along a curved path for one step (one axis linear, the other on the curve) and
// throws it back; a ball of its own variant is held, highlighted, for half a step instead.
public class CurveTriggerReaction : BallTarget
{
    public SoundCue holdCue;
    public bool vertical;
    public int variant = 1;
    public AnimationCurve pathCurve;
    [NonSerialized] public Animator animator;

    public bool Vertical { get { return vertical; } }
    public int Variant { get { return variant; } }

    public CurveTriggerReaction()
    {
        pathCurve = new AnimationCurve();
    }

    public override int Kind() { return vertical ? 4 : 5; }

    void Awake()
    {
        animator = GetComponent<Animator>();
    }

    void OnEnable()
    {
        ActionUtil.InvokeSafe(() => SetVariant(0));
    }

    public void SetVariant(int v)
    {
        variant = VariantSelector.ShowOn(this, variant, v);
    }

    public Vector2 PositionAt(HitRecord record, double t)
    {
        double step = record.clock.StepLength;
        float h = (float)Math.Max(0.0, Math.Min(1.0, (t - record.contactTime) / step));
        float k = pathCurve.Evaluate(h);
        Vector2 d = record.owner.Direction;
        return record.contactPosition + new Vector2(d.x * (vertical ? h : k), d.y * (vertical ? k : h));
    }

    public override void OnApproach(ref HitRecord record)
    {
        if (record.owner.Variant == variant)
        {
            record.Delay(2.0);
            if (holdCue != null)
                holdCue.PlayAt(record.contactTime);
            SetTrigger(8);
            return;
        }
        record.Delay(4.0);
        base.OnApproach(ref record);
        SetTrigger(record.side == 8 ? 9 : 10);
    }

    void SetTrigger(int constant)
    {
        if (animator != null)
            animator.SetTrigger(GameConstants.ParameterHashes[constant]);
    }

    public override bool OnHit(HitRecord record)
    {
        Ball ball = record.owner;
        double c = GameClock.FixedTime;
        double step = record.clock.StepLength;
        if (ball.Variant == variant)
        {
            double e = record.contactTime + step * 0.5;
            ball.SetHighlighted(c < e);
            return c >= e;
        }
        Vector2 p = PositionAt(record, c);
        if (c < record.contactTime + step)
        {
            double d = GameClock.FixedDeltaTime;
            Vector2 q = PositionAt(record, c + d);
            ball.MoveToWithVelocity(p, (q - p) / (float)d);
            return false;
        }
        Vector2 dir = ball.Direction;
        ball.Shoot(true, p, record.contactTime + step, vertical ? new Vector2(dir.x, -dir.y) : new Vector2(-dir.x, dir.y));
        return true;
    }
}
