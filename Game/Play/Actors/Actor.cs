using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;

// The piece the player drags between board cells. Balls bounce off it on the beat, take on its
// variant and throw sparks off the face they hit. While held it leaves the actor layer, turns
// kinematic and switches its first collider off, so balls pass it; on release it snaps into the
// closest cell it overlaps (or its own), swapping with the actor standing there.
public class Actor : BallTarget, PointerPressReceiver, DragReceiver, PointerReleaseReceiver
{
    public SoundCue pickUpCue;
    public SoundCue dropCue;
    public ActorParticles particles = ActorParticles.Default();
    [NonSerialized] public int pointerId;
    public int variant;
    public SpriteLayerSwitcher slot;
    [NonSerialized] public Rigidbody2D body;
    [NonSerialized] public SpriteRenderer spriteRenderer;
    [NonSerialized] public Animator animator;
    [NonSerialized] public Behaviour collider;
    [NonSerialized] public Vector3 dragOffset;
    [NonSerialized] public List<SpriteLayerSwitcher> zones = new List<SpriteLayerSwitcher>(9);
    [NonSerialized] public SpriteLayerSwitcher candidateZone;

    static bool useDragOffset;
    static Actor heldActor;

    [NonSerialized] GridPhaseHandler phaseHandler;

    public int Variant { get { return variant; } }
    public SpriteLayerSwitcher Slot { get { return slot; } }

    public static bool IsHeld(Actor actor) { return heldActor == actor; }
    public bool IsHeldBy(int id) { return heldActor == this && pointerId == id; }

    public static void EnableDragOffset() { useDragOffset = true; }
    public Vector3 HeldOffset { get { return useDragOffset ? dragOffset : Vector3.zero; } }
    public void SetDragOffset(Vector3 v) { dragOffset = v; }

    void Awake()
    {
        body = GetComponent<Rigidbody2D>();
        spriteRenderer = GetComponent<SpriteRenderer>();
        animator = GetComponent<Animator>();
        collider = GetComponent<Collider2D>();
    }

    void Start()
    {
        if (slot == null)
        {
            Debug.LogError(string.Format(GameTexts.ActorWithoutCell, name), this);
            return;
        }
        var cell = (GameObject)Instantiate(slot.gameObject, transform.position, Quaternion.identity);
        slot = cell.GetComponent<SpriteLayerSwitcher>();
        slot.overrideActor = this;
        MusicDirector director = MusicDirector.Instance;
        if (director != null)
        {
            phaseHandler = SetBeatPhase;
            director.PhaseChanged += phaseHandler;
        }
    }

    void OnDestroy()
    {
        MusicDirector director = MusicDirector.Instance;
        if (director != null && phaseHandler != null)
            director.PhaseChanged -= phaseHandler;
    }

    public void SetVariant(int v)
    {
        variant = v;
        VariantSelector selector = GetComponent<VariantSelector>();
        if (selector != null)
            selector.SetIndex(v);
    }

    public void ReapplyVariant()
    {
        SetVariant(variant);
    }

    public void SetBeatPhase(float value)
    {
        if (animator != null)
            animator.SetFloat(GameConstants.ParameterHashes[2], value);
    }

    public void SetHeld(bool held)
    {
        heldActor = held ? this : null;
        gameObject.layer = GameConstants.Layers[held ? 3 : 2];
        body.bodyType = held ? RigidbodyType2D.Kinematic : RigidbodyType2D.Static;
        collider.enabled = !held;
        spriteRenderer.sortingLayerID = GameConstants.SortingLayers[held ? 3 : 0];
        if (animator != null)
            animator.SetBool(GameConstants.ParameterHashes[1], held);
        SoundCue cue = held ? pickUpCue : dropCue;
        if (cue != null)
            cue.Play();
    }

    public void OnPointerDown(PointerEventArgs e)
    {
        if (heldActor != null)
            return;
        SetHeld(true);
        pointerId = e.pointerIdentifier;
        Vector3 w = GameUtil.ScreenToWorld(e, transform.position.z);
        dragOffset = transform.position - w;
        MoveTo(w);
    }

    public void OnDrag(PointerEventArgs e)
    {
        if (IsHeldBy(e.pointerIdentifier))
            MoveTo(GameUtil.ScreenToWorld(e, transform.position.z));
    }

    public void OnPointerUp(PointerEventArgs e)
    {
        if (!IsHeldBy(e.pointerIdentifier))
            return;
        Drop();
        SetHeld(false);
    }

    void PointerPressReceiver.HandlePointerPress(PointerEventArgs e) { OnPointerDown(e); }
    void DragReceiver.HandleDrag(PointerEventArgs e) { OnDrag(e); }
    void PointerReleaseReceiver.HandlePointerRelease(PointerEventArgs e) { OnPointerUp(e); }

    public void MoveTo(Vector3 p)
    {
        transform.position = p + HeldOffset;
        RefreshZone();
    }

    public void RefreshZone()
    {
        SpriteLayerSwitcher closest = zones.Count == 0 ? null : GameUtil.Nearest(transform, zones);
        if (closest == candidateZone)
            return;
        if (candidateZone != null)
            candidateZone.ShowActor(this, false, false);
        if (closest == null)
            closest = slot;
        candidateZone = closest;
        closest.ShowActor(this, true, false);
    }

    // Cells report the actor entering and leaving them; while held that moves the preview, since
    // the cell a drag reaches is known only after the physics step that follows the move.
    public void AddZone(SpriteLayerSwitcher zone)
    {
        if (!zones.Contains(zone))
            zones.Add(zone);
        if (heldActor == this)
            RefreshZone();
    }

    public void RemoveZone(SpriteLayerSwitcher zone)
    {
        zones.Remove(zone);
        if (heldActor == this)
            RefreshZone();
    }

    public void Drop()
    {
        if (candidateZone == null)
        {
            SnapTo(slot);
        }
        else
        {
            candidateZone.ShowActor(this, false, false);
            SnapTo(candidateZone);
            candidateZone = null;
        }
        zones.Clear();
    }

    public void SnapTo(SpriteLayerSwitcher zone)
    {
        if (zone != slot)
        {
            SpriteLayerSwitcher oldSlot = slot;
            oldSlot.overrideActor = null;
            if (zone.overrideActor != null)
                zone.overrideActor.SnapTo(oldSlot);
            zone.overrideActor = this;
            slot = zone;
        }
        Vector3 p = zone.transform.position;
        transform.position = p;
        BallPool pool = BallPool.Instance;
        if (pool != null)
            pool.ExpireBallsInBox(new Vector2(p.x, p.y));
    }

    public override void OnApproach(ref HitRecord record)
    {
        base.OnApproach(ref record);
        if (animator != null)
            animator.SetTrigger(GameConstants.ParameterHashes[0]);
        if (variant != 0 && record.owner.Variant != variant)
            particles.Emit(record.side, transform.position);
    }

    public override bool OnHit(HitRecord record)
    {
        base.OnHit(record);
        if (variant != 0 && record.owner.Variant != variant)
            record.owner.SetVariant(variant);
        return true;
    }
}
