using System;
using KestuEngine;

// A launcher on a grid cell: while switched on it is a member of the scene's launcher registry,
// which makes it fire one ball on every music pulse, placed as if it had left at the pulse.
// Launchers start off: OnEnable's SetActive(active) is a no-op by design, and content switches
// them on through Toggle.
public class BallLauncher : MonoBehaviour
{
    public GameObject arrow;
    public SoundCue toggleCue;
    public ParticleSystem idleParticles;
    public int directionCode = 3;
    public int variant = 1;
    [NonSerialized] public Animator animator;
    [NonSerialized] public bool active;

    [NonSerialized] Action refreshAction;

    public int Variant { get { return variant; } }

    public bool IsActive { get { return active; } }

    void Awake()
    {
        animator = GetComponent<Animator>();
        refreshAction = OrientArrow;
    }

    // The arrow and the looks are in place before the first pulse.
    void Start()
    {
        Refresh();
    }

    void OnEnable()
    {
        SetActive(active);
    }

    void OnDisable()
    {
        SetActive(false);
    }

    public void SetVariant(int v)
    {
        variant = VariantSelector.ShowOn(this, variant, v);
    }

    public void SetDirectionLook(int flag)
    {
        VariantSelector selector = GetComponent<VariantSelector>();
        if (selector != null)
            selector.SetFlag(flag);
        refreshAction();
    }

    public void SetActive(bool on)
    {
        if (on == active)
            return;
        LauncherRegistry registry = LauncherRegistry.Instance;
        if (registry != null)
            registry.SetRegistered(this, on);
        if (animator != null)
            animator.SetBool(GameConstants.ParameterHashes[3], on);
        if (idleParticles != null)
        {
            if (on)
                idleParticles.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
            else
                idleParticles.Play(true);
        }
        active = on;
    }

    // The switch sounds at once, not on the pulse.
    public void Toggle()
    {
        SetActive(!active);
        if (toggleCue != null)
            toggleCue.Play();
    }

    // Called by the registry on a pulse at game time t.
    public void Fire(double t)
    {
        if (!active)
            return;
        Vector3 p = transform.position;
        var start = new Vector2(p.x, p.y);
        Ball ball = BallPool.Instance.Spawn(variant, start);
        Vector3 d = Directions.ToRotation((Direction)directionCode) * new Vector3(0f, 1f, 0f);
        ball.Shoot(true, start, t, new Vector2(d.x, d.y));
        if (animator != null)
            animator.SetTrigger(GameConstants.ParameterHashes[4]);
    }

    public void Refresh()
    {
        refreshAction();
        SetVariant(variant);
        SetDirectionLook((int)Directions.LeadingSide((Direction)directionCode));
    }

    public void RefreshArrow()
    {
        if (this == null)
            return;
        GameUtil.InvokeSafe(arrow.transform, refreshAction);
    }

    public void OrientArrow()
    {
        if (arrow != null)
            arrow.transform.rotation = Directions.ToRotation(Directions.LeadingSide((Direction)directionCode));
    }
}
