using KestuEngine;

// A launcher on a grid cell: while switched on it fires a ball on every music pulse, and its
// animator plays the firing look. Balls and the launcher registry join it with their own pieces
// of the game; until then a switched-on launcher's Fire sets its animator's fire trigger.
public class BallLauncher : MonoBehaviour
{
    public GameObject arrow;
    public SoundCue toggleCue;
    public ParticleSystem idleParticles;
    public int directionCode = 3;
    public int variant = 1;
    public Animator animator;
    public bool active;

    public int Variant { get { return variant; } }

    public bool IsActive { get { return active; } }

    void Awake()
    {
        animator = GetComponent<Animator>();
    }

    void OnEnable()
    {
        SetActive(active);
    }

    void OnDisable()
    {
        SetActive(false);
    }

    public void SetActive(bool on)
    {
        if (on == active)
            return;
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

    public void Toggle()
    {
        SetActive(!active);
        if (toggleCue != null)
            toggleCue.Play();
    }

    // Called on a pulse at game time t.
    public void Fire(double t)
    {
        if (!active)
            return;
        if (animator != null)
            animator.SetTrigger(GameConstants.ParameterHashes[4]);
    }
}
