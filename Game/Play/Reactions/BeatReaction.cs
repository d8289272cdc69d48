using System;
using KestuEngine;

// A target whose faces reflect or catch by a set of direction flags. A reflecting face bounces
// the ball; a catching one delays the contact by half a step, carries the ball out along the
// catch curve and back over the next half step, and shoots it back the way it came from the
// contact point, exactly one step after the predicted contact.
public abstract class BeatReaction : BallTarget
{
    public SoundCue stepCue;
    public AnimationCurve catchCurve;
    [NonSerialized] public Animator animator;
    [NonSerialized] public Behaviour ownBehaviour;
    [NonSerialized] public Behaviour childBehaviour;

    protected BeatReaction()
    {
        catchCurve = new AnimationCurve();
    }

    // Whether the reaction faces a single stored direction.
    public virtual bool FacesOneDirection { get { return false; } }
    public abstract Direction Mask { get; set; }
    public virtual Direction ChainQuery() { return Mask; }
    public virtual void ChainApply(Direction value)
    {
        Mask = value;
        ApplyVariant();
        PlayState();
    }
    public abstract int VariantIndex();
    public abstract int StateHash();
    public virtual void Refresh()
    {
    }

    protected virtual void Awake()
    {
        animator = GetComponent<Animator>();
        ownBehaviour = GetComponent<GridSnapper>();
        childBehaviour = GetComponentInChildren<SpinRotator>(true);
    }

    protected virtual void OnEnable()
    {
        ActionUtil.InvokeSafe(ApplyVariant);
        Refresh();
    }

    public void PlayState()
    {
        if (animator != null)
            animator.Play(StateHash(), 0, 1f);
    }

    public virtual void ApplyVariant()
    {
        VariantSelector selector = GetComponent<VariantSelector>();
        if (selector != null)
            selector.SetFlag(VariantIndex());
    }

    public void RotateMask(int quarterTurns)
    {
        Mask = Directions.Rotate(Mask, quarterTurns);
        if (stepCue != null)
            stepCue.Play();
        if (ownBehaviour != null)
            ownBehaviour.enabled = false;
        if (animator != null)
            animator.SetTrigger(GameConstants.ParameterHashes[5]);
    }

    public void EnableChild() { SetEnabled(childBehaviour, true); }
    public void DisableChild() { SetEnabled(childBehaviour, false); }
    public void EnableOwn() { SetEnabled(ownBehaviour, true); }

    static void SetEnabled(Behaviour behaviour, bool on)
    {
        if (behaviour != null)
            behaviour.enabled = on;
    }

    public void Chain()
    {
        ChainApply(ChainQuery());
    }

    bool Reflects(HitRecord record)
    {
        return Directions.HasAny((Direction)record.side, Mask);
    }

    // A contact on neither a faced side nor a faced tangent, for reactions that pass such balls on.
    protected virtual bool PassesOn(HitRecord record)
    {
        return false;
    }

    public override bool Accepts(HitRecord record)
    {
        return Reflects(record) || Directions.HasAny((Direction)record.tangent, Mask) || PassesOn(record);
    }

    // Only a catch is delayed by half a step.
    public override void OnApproach(ref HitRecord record)
    {
        if (!Reflects(record) && !PassesOn(record))
            record.Delay(2.0);
        base.OnApproach(ref record);
    }

    public override bool OnHit(HitRecord record)
    {
        if (Reflects(record))
            return base.OnHit(record);
        return CarryCaught(record);
    }

    // Out along the catch curve for a quarter step, back for another, then shot back.
    protected bool CarryCaught(HitRecord record)
    {
        Ball ball = record.owner;
        double c = GameClock.FixedTime;
        double d = GameClock.FixedDeltaTime;
        double half = record.clock.StepLength * 0.5;
        double h = (c - record.contactTime) / half;
        Vector2 direction = ball.Direction;
        if (h < 1.0)
        {
            if (h >= 0.5 && (c - record.contactTime - d) / half < 0.5)
                ball.RestartTrailAt(record.contactPosition + direction * catchCurve.Evaluate(0.5f));
            float sign = h >= 0.5 ? -1f : 1f;
            ball.MoveToWithVelocity(record.contactPosition + direction * catchCurve.Evaluate((float)h), direction * sign);
            return false;
        }
        ball.Shoot(false, record.contactPosition, record.contactTime + half, -direction);
        return true;
    }
}
