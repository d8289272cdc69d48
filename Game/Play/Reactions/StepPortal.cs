using System;
using System.Collections.Generic;
using KestuEngine;

// One of a pair of portals. A ball met on a faced side is handled like any beat reaction; one met
// on another side leaves through the partner's exit a quarter step after its contact, as a fresh
// ball continuing the run, and the partner ignores that ball's first contact.
public class StepPortal : BeatReaction
{
    public static readonly Vector2 exitOffset = new Vector2(0f, 0.3535534f);

    public Direction direction = (Direction)3;
    public SoundCue portalSound;
    public StepPortal partner;
    public Transform exitMarker;
    public ParticleSystem flash;
    [NonSerialized] public HashSet<Ball> ignoredBalls = new HashSet<Ball>();

    public override bool FacesOneDirection { get { return true; } }

    public override Direction Mask
    {
        get { return direction; }
        set { direction = value; }
    }

    public override int VariantIndex()
    {
        return DiagonalReaction.VariantOf(direction);
    }

    public override int StateHash()
    {
        return DiagonalReaction.StateOf(direction);
    }

    protected override void OnEnable()
    {
        base.OnEnable();
        FindPartner();
    }

    // Pairs only when exactly two portals are loaded; one or three stay unpaired.
    public void FindPartner()
    {
        if (!gameObject.scene.IsValid() || partner != null)
            return;
        StepPortal[] portals = FindObjectsOfType<StepPortal>();
        if (portals.Length != 2)
            return;
        portals[0].partner = portals[1];
        portals[1].partner = portals[0];
    }

    public Vector2 ExitPosition
    {
        get
        {
            Vector3 p = exitMarker.position;
            return new Vector2(p.x, p.y);
        }
    }

    public void PlaceExit()
    {
        if (exitMarker == null)
            return;
        Vector3 offset = Directions.ToRotation(Directions.Opposite(Mask)) * new Vector3(exitOffset.x, exitOffset.y, 0f);
        exitMarker.localPosition = new Vector3(offset.x, offset.y, 0f);
    }

    public override void ApplyVariant()
    {
        base.ApplyVariant();
        PlaceExit();
    }

    public override bool CanBeHitBy(Ball ball, int signX, int signY)
    {
        if (ignoredBalls.Remove(ball))
            return false;
        return base.CanBeHitBy(ball, signX, signY);
    }

    // The contacts a beat reaction would refuse are the ones a portal sends on.
    protected override bool PassesOn(HitRecord record)
    {
        return !Directions.HasAny((Direction)record.side, Mask) && !Directions.HasAny((Direction)record.tangent, Mask);
    }

    public override bool OnHit(HitRecord record)
    {
        if (!PassesOn(record))
            return base.OnHit(record);
        double t = record.contactTime + record.clock.StepLength * 0.25;
        if (GameClock.FixedTime < t)
            return false;
        Ball fresh = record.owner.Respawn(partner.ExitPosition, t);
        partner.ignoredBalls.Add(fresh);
        if (flash != null)
            flash.Play();
        if (partner.flash != null)
            partner.flash.Play();
        if (portalSound != null)
            portalSound.Play();
        return true;
    }
}
