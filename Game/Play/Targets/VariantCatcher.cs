using System;
using KestuEngine;

// A target met diagonally that catches balls of its own variant half a step after their predicted
// contact, swallows them half a step later and holds the catch pose for a bar. A ball of another
// variant shows its variant here, sounds the switch cue and starts the particles, then passes.
// The rising figure learns of catches through the board cell on the catcher's own object.
public class VariantCatcher : AxisGatedTarget
{
    public SoundCue switchCue;
    public ParticleSystem particles;
    public VariantSelector variantSelector;
    public int variant = 1;
    [NonSerialized] public Animator animator;
    [NonSerialized] public BeatClock beatClock;
    [NonSerialized] public double catchTime = -1.0;
    [NonSerialized] public double releaseTime = -1.0;
    [NonSerialized] SpriteLayerSwitcher cell;
    [NonSerialized] bool registered;

    public int Variant { get { return variant; } }

    public override int Kind() { return 2; }

    public override bool Flipped
    {
        get
        {
            float x = transform.position.x;
            return Math.Abs(x - (float)Math.Round(x)) > float.Epsilon;
        }
    }

    public void SetVariant(int v)
    {
        variant = VariantSelector.ShowOn(this, variant, v);
    }

    void Awake()
    {
        animator = GetComponent<Animator>();
        cell = GetComponent<SpriteLayerSwitcher>();
    }

    void Start()
    {
        SetVariant(variant);
    }

    void OnEnable()
    {
        if (cell == null)
        {
            Debug.LogError(string.Format(GameTexts.CatcherWithoutCell, name), this);
            return;
        }
        JoinFigure();
    }

    // Also called by the figure when it wakes after this catcher, as in a scene listing the
    // catchers first.
    public void JoinFigure()
    {
        AnimatedActor figure = AnimatedActor.Instance;
        if (registered || cell == null || figure == null)
            return;
        figure.RegisterCell(cell);
        registered = true;
    }

    void OnDisable()
    {
        AnimatedActor figure = AnimatedActor.Instance;
        if (registered && figure != null)
            figure.UnregisterCell(cell);
        registered = false;
    }

    // The figure this catcher registered with, or none.
    AnimatedActor Figure
    {
        get { return registered ? AnimatedActor.Instance : null; }
    }

    public override void OnApproach(ref HitRecord record)
    {
        record.Delay(2.0);
        Ball ball = record.owner;
        if (ball.Variant == variant)
        {
            if (releaseTime == -1.0 && particles != null)
                particles.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
            if (hitCue != null)
                hitCue.PlayAt(record.contactTime);
            beatClock = record.clock.beatClock;
            catchTime = record.contactTime;
            releaseTime = catchTime + beatClock.BarLength;
            AnimatedActor figure = Figure;
            if (figure != null)
                figure.ScheduleTopEffect(catchTime);
            return;
        }
        if (releaseTime != -1.0)
            return;
        if (variantSelector != null)
            variantSelector.SetIndex(ball.Variant);
        if (switchCue != null)
            switchCue.PlayAt(record.contactTime);
        if (particles != null)
            particles.Play(true);
    }

    public override bool OnHit(HitRecord record)
    {
        if (GameClock.FixedTime < record.contactTime + record.clock.StepLength * 0.5)
            return false;
        if (record.owner.Variant != variant)
            return true;
        record.owner.expiryTime = 0.0;
        return false;
    }

    void Update()
    {
        double t = GameClock.Time;
        if (catchTime != -1.0)
        {
            if (t < catchTime)
                return;
            SetHolding(true);
            if (animator != null)
                animator.SetTrigger(GameConstants.ParameterHashes[0]);
            AnimatedActor figure = Figure;
            if (figure != null)
                figure.OnCellHit(cell, catchTime);
            catchTime = -1.0;
        }
        else if (releaseTime != -1.0 && t >= releaseTime)
        {
            SetHolding(false);
            AnimatedActor figure = Figure;
            if (figure != null)
                figure.OnCellReleased(cell);
            releaseTime = -1.0;
        }
    }

    void SetHolding(bool on)
    {
        if (animator != null)
            animator.SetBool(GameConstants.ParameterHashes[3], on);
    }
}
