using System;
using System.Collections.Generic;
using KestuEngine;

// A pooled ball that runs diagonally at one cell per music step. Entering a target's trigger it
// writes a hit record that predicts the contact on the music grid (an edge midpoint, the nearest
// half step); the target reacts at the first fixed step at or after that time, and a bounce
// restarts the run from the predicted point at the predicted time, so the path never drifts.
public class Ball : PooledItem<Ball>
{
    // At most four records wait in the ring of five; a walk restarts at most this often per step.
    public const int RingSize = 5;
    public const int MaxWalkRestarts = 2 * RingSize;

    public Renderer bodyRenderer;
    public Renderer detailRenderer;
    public int variant = 1;
    [NonSerialized] public Vector2 direction = new Vector2(1f, 1f);
    [NonSerialized] public Rigidbody2D body;
    [NonSerialized] public Behaviour ballCollider;
    [NonSerialized] public Animator animator;
    [NonSerialized] public VariantSelector variantSelector;
    [NonSerialized] public TrailEffect trail;
    [NonSerialized] public int baseSortingOrder;
    [NonSerialized] public double stepRate;
    [NonSerialized] public double expiryTime;
    [NonSerialized] public MusicClock clock;
    [NonSerialized] public Vector2 origin;
    [NonSerialized] public double launchLag;
    [NonSerialized] public BallTarget currentTarget;
    [NonSerialized] public HitRecord[] hitRecords = new HitRecord[RingSize];
    [NonSerialized] public int head;
    [NonSerialized] public int tail;
    [NonSerialized] public bool highlighted;

    // Each guard warns once per ball life; a collider without a target once per process.
    [NonSerialized] bool ringFullWarned;
    [NonSerialized] bool walkBoundWarned;
    static readonly HashSet<Collider2D> s_UntargetedColliders = new HashSet<Collider2D>();

    public int Variant { get { return variant; } }
    public Vector2 Direction { get { return direction; } }
    public int DirectionX { get { return (int)direction.x; } }
    public int DirectionY { get { return (int)direction.y; } }
    public BeatClock BeatClock { get { return clock.beatClock; } }
    public int PendingHitCount { get { return GameUtil.Mod(tail - head, RingSize) % RingSize; } }
    public bool IsEnabled { get { return enabled; } }

    void Awake()
    {
        body = GetComponent<Rigidbody2D>();
        ballCollider = GetComponent<Collider2D>();
        animator = GetComponent<Animator>();
        variantSelector = GetComponent<VariantSelector>();
        baseSortingOrder = bodyRenderer != null ? bodyRenderer.sortingOrder : 0;
    }

    public void SetVariant(int v)
    {
        if (v != 0)
            variant = v;
        if (variantSelector != null)
            variantSelector.SetIndex(variant);
        if (trail != null)
        {
            Vector3 p = GridSnaps.SnapEdgeMidpoint(transform.position);
            RestartTrailAt(new Vector2(p.x, p.y));
        }
    }

    // The sign of 0 (and of NaN) is +1: the direction never has a zero component.
    public void SetDirection(float x, float y)
    {
        direction = new Vector2(x < 0f ? -1f : 1f, y < 0f ? -1f : 1f);
        if (body != null)
            body.velocity = direction * (float)stepRate;
    }

    public void SetActive(bool on)
    {
        enabled = on;
        if (bodyRenderer != null)
            bodyRenderer.enabled = on;
        if (detailRenderer != null)
            detailRenderer.enabled = on;
        if (ballCollider != null)
            ballCollider.enabled = on;
        if (body != null)
            body.simulated = on;
        SetTrail(on);
    }

    public void SetFront(bool front)
    {
        bodyRenderer.sortingLayerID = GameConstants.SortingLayers[front ? 2 : 1];
        bodyRenderer.sortingOrder = front ? 1 : baseSortingOrder;
    }

    public void BringToFront() { SetFront(true); }
    public void SendToBack() { SetFront(false); }

    public void SetHighlighted(bool on)
    {
        if (on == highlighted)
            return;
        if (on && animator != null)
            animator.SetTrigger(GameConstants.ParameterHashes[6]);
        highlighted = on;
    }

    public void Launch(MusicClock launchClock, int launchVariant)
    {
        clock = launchClock;
        SetVariant(launchVariant);
        stepRate = clock.StepRate;
        expiryTime = clock.NextBeatLeadIn(GameClock.FixedTime);
        SetActive(true);
    }

    // A straight run from the start point as if it had begun at the start time.
    public void Shoot(bool restartTrail, Vector2 start, double startTime, Vector2 runDirection)
    {
        double lag = GameClock.FixedTime - startTime;
        if (double.IsNaN(lag) || double.IsInfinity(lag) || !IsFinite(start) || !IsFinite(runDirection))
        {
            Debug.LogError(string.Format(GameTexts.RunRefused, name, start, startTime, runDirection), this);
            return;
        }
        origin = start;
        SetDirection(runDirection.x, runDirection.y);
        launchLag = lag;
        if (restartTrail && trail != null)
            trail.PinEnds(false, true, start.x, start.y);
        MoveTo(origin + direction * (float)(stepRate * launchLag));
    }

    static bool IsFinite(Vector2 v)
    {
        return !float.IsNaN(v.x) && !float.IsInfinity(v.x) && !float.IsNaN(v.y) && !float.IsInfinity(v.y);
    }

    // A fresh ball continues this ball's run from the point; this one despawns at its next step.
    public Ball Respawn(Vector2 point, double time)
    {
        Ball fresh = BallPool.Instance.Spawn(variant, point);
        fresh.Shoot(true, point, time, direction);
        if (trail != null)
        {
            Vector3 end = GridSnaps.SnapQuarter(body.position);
            trail.PinEnds(true, true, end.x, end.y);
        }
        expiryTime = 0.0;
        return fresh;
    }

    public void MoveTo(Vector2 point)
    {
        body.MovePosition(point);
    }

    public void MoveToWithVelocity(Vector2 point, Vector2 velocity)
    {
        MoveTo(point);
        body.velocity = velocity;
    }

    // The old trail ends at the point and falls behind; a fresh one starts exactly there.
    public void RestartTrailAt(Vector2 point)
    {
        if (trail == null)
            return;
        trail.PinEnds(true, true, point.x, point.y);
        trail.SendBack();
        SetTrail(true);
        if (trail != null)
            trail.PinStartLater(point.x, point.y);
    }

    // Without a trail pool in the scene the ball runs without a trail.
    public void SetTrail(bool on)
    {
        TrailPool pool = TrailPool.Instance;
        if (trail != null)
        {
            if (pool != null)
                pool.Release(trail);
            trail = null;
        }
        if (on && pool != null)
            trail = pool.Spawn(transform, variant);
    }

    public void EnsureTrail()
    {
        if (trail == null)
            SetTrail(true);
    }

    public void DropTrail()
    {
        if (trail != null)
            SetTrail(false);
    }

    public void Expire()
    {
        expiryTime = 0.0;
    }

    public void Despawn()
    {
        SetActive(false);
        clock = null;
        currentTarget = null;
        head = 0;
        tail = 0;
        for (int i = 0; i < RingSize; i++)
            hitRecords[i].Clear();
        ringFullWarned = false;
        walkBoundWarned = false;
        BallPool pool = BallPool.Instance;
        if (pool != null)
            pool.Release(this);
    }

    void FixedUpdate()
    {
        if (GameClock.FixedTime < expiryTime)
            ProcessHitRecords();
        else
            Despawn();
    }

    public void TakeContactSnapshot(out Vector2 point, out double time)
    {
        Vector3 p = GridSnaps.SnapEdgeMidpoint(transform.position);
        point = new Vector2(p.x, p.y);
        time = clock.NearestHalfStep(GameClock.FixedTime);
    }

    void OnTriggerEnter2D(Collider2D other)
    {
        if (other.gameObject.layer == GameConstants.Layers[8])
        {
            expiryTime = 0.0;
            return;
        }
        BallTarget target = other.GetComponent<BallTarget>();
        if (target == null)
        {
            // Content keeps such colliders off the ball layers; a stray one is left alone.
            if (s_UntargetedColliders.Add(other))
                Debug.LogWarning(string.Format(GameTexts.TriggerWithoutTarget, other.name, other.gameObject.layer), other);
            return;
        }
        if (PendingHitCount == RingSize - 1)
        {
            // A fifth record would make the ring read as empty and lose the four waiting.
            if (!ringFullWarned)
                Debug.LogWarning(string.Format(GameTexts.HitRingFull, name, target.name), this);
            ringFullWarned = true;
            return;
        }
        hitRecords[tail].owner = this;
        hitRecords[tail].target = target;
        hitRecords[tail].clock = clock;
        Vector2 point;
        double time;
        TakeContactSnapshot(out point, out time);
        UpdateHitRecord(tail, point, time);
        tail = (tail + 1) % RingSize;
    }

    void OnTriggerExit2D(Collider2D other)
    {
        if (other.gameObject.layer == GameConstants.Layers[8])
            return;
        BallTarget target = other.GetComponent<BallTarget>();
        if (target != null)
            ResolveHitsWith(target, true);
    }

    public void UpdateHitRecord(int index, Vector2 point, double time)
    {
        hitRecords[index].SetConsumed(false);
        hitRecords[index].contactPosition = point;
        hitRecords[index].contactTime = time;
        BallTarget target = hitRecords[index].target;
        Vector3 t = target.transform.position;
        if (target.IsHorizontalContact(point, direction))
        {
            hitRecords[index].side = point.x < t.x ? 8 : 2;
            hitRecords[index].tangent = direction.y < 0f ? 4 : 1;
        }
        else
        {
            hitRecords[index].side = point.y < t.y ? 4 : 1;
            hitRecords[index].tangent = direction.x < 0f ? 8 : 2;
        }
    }

    public void ProcessHitRecords()
    {
        if (head == tail)
            return;
        int restarts = 0;
        int i = head;
        while (true)
        {
            if (!hitRecords[i].Consumed && (currentTarget == null || currentTarget == hitRecords[i].target))
            {
                BallTarget target = hitRecords[i].target;
                bool serve = true;
                if (currentTarget == null)
                {
                    if (!target.ShouldReact(hitRecords[i]))
                    {
                        hitRecords[i].Consumed = true;
                        serve = false;
                    }
                    else
                    {
                        currentTarget = target;
                        target.OnApproach(ref hitRecords[i]);
                    }
                }
                if (serve && GameClock.FixedTime >= hitRecords[i].contactTime)
                {
                    if (!hitRecords[i].Reached)
                        hitRecords[i].MarkReached();
                    if (!target.React(hitRecords[i]))
                    {
                        ResolveHitRecord(i, false);
                        // Every resolve re-arms the other records: two facing targets could
                        // hand the ball back and forth for ever within one step.
                        if (++restarts > MaxWalkRestarts)
                        {
                            if (!walkBoundWarned)
                                Debug.LogWarning(string.Format(GameTexts.HitWalkBounded, name, MaxWalkRestarts), this);
                            walkBoundWarned = true;
                            return;
                        }
                        i = head;
                        if (i == tail)
                            return;
                        continue;
                    }
                }
            }
            i = (i + 1) % RingSize;
            if (i == tail)
                return;
        }
    }

    public void ResolveHitRecord(int index, bool remove)
    {
        if (hitRecords[index].target == currentTarget)
            currentTarget = null;
        if (remove)
            RemoveHitRecord(index);
        Vector2 point;
        double time;
        TakeContactSnapshot(out point, out time);
        for (int j = head; j != tail; j = (j + 1) % RingSize)
            UpdateHitRecord(j, point, time);
        if (!remove)
            hitRecords[index].Consumed = true;
    }

    // The pending range stays contiguous: the oldest record fills the gap.
    public void RemoveHitRecord(int index)
    {
        hitRecords[index].Clear();
        if (index != head)
        {
            HitRecord moved = hitRecords[head];
            hitRecords[head] = hitRecords[index];
            hitRecords[index] = moved;
        }
        head = (head + 1) % RingSize;
    }

    public void ResolveHitsWith(BallTarget target, bool remove)
    {
        for (int i = head; i != tail; i = (i + 1) % RingSize)
        {
            if (hitRecords[i].target == target)
            {
                ResolveHitRecord(i, remove);
                return;
            }
        }
    }
}
