using System;
using System.Collections.Generic;
using KestuEngine;

// A board cell: counts the blocks resting on it (switching between the free and the occupied
// layer when the count crosses zero) and shows the variant of the actor standing on it.
public class SpriteLayerSwitcher : MonoBehaviour
{
    [NonSerialized] public Sprite defaultSprite;
    [NonSerialized] public Actor overrideActor;
    [NonSerialized] public SpriteRenderer spriteRenderer;
    [NonSerialized] public VariantSelector variantSelector;
    [NonSerialized] public int occupants;
    // The sliding blocks counted while they pass over the cell.
    [NonSerialized] readonly List<ParentedMover> passing = new List<ParentedMover>(2);

    public int Occupants { get { return occupants; } }
    public bool IsOccupied { get { return occupants > 0; } }
    // Whether the cell holds a block other than the given one: a block entering a cell counts
    // itself there, and must not take its own count for another block in its way.
    public bool HoldsOtherThan(ParentedMover mover)
    {
        return occupants - (passing.Contains(mover) ? 1 : 0) > 0;
    }

    public bool HasOverride { get { return overrideActor != null; } }

    void Awake()
    {
        spriteRenderer = GetComponent<SpriteRenderer>();
        variantSelector = GetComponent<VariantSelector>();
        if (spriteRenderer != null)
            defaultSprite = spriteRenderer.sprite;
    }

    public void SetOccupants(int n)
    {
        bool wasOccupied = occupants > 0;
        occupants = n;
        if ((n > 0) != wasOccupied)
            gameObject.layer = GameConstants.Layers[n > 0 ? 5 : 4];
    }

    public void ChangeOccupants(bool arrived)
    {
        SetOccupants(occupants + (arrived ? 1 : -1));
    }

    public void ApplyVariant(int index)
    {
        if (variantSelector != null)
            variantSelector.SetIndex(index);
    }

    // The selector's choice no longer shows: the next preview of the same variant applies again.
    public void RestoreSprite()
    {
        if (spriteRenderer != null)
            spriteRenderer.sprite = defaultSprite;
        if (variantSelector != null)
            variantSelector.indexApplied = false;
    }

    // A cell taken over by another actor shows the swap a drop would make: the requesting
    // actor's own cell shows the occupant instead.
    public void ShowActor(Actor actor, bool show, bool force)
    {
        SpriteLayerSwitcher cell = this;
        Actor shown = actor;
        if (overrideActor != null && !force)
        {
            cell = actor.Slot;
            shown = overrideActor;
        }
        if (show)
            cell.ApplyVariant(shown.Variant);
        else
            cell.RestoreSprite();
    }

    public static SpriteLayerSwitcher FirstFree()
    {
        SpriteLayerSwitcher[] cells = FindObjectsOfType<SpriteLayerSwitcher>();
        for (int i = 0; i < cells.Length; i++)
        {
            if (cells[i].overrideActor == null)
                return cells[i];
        }
        return null;
    }

    void OnTriggerEnter2D(Collider2D other)
    {
        Actor actor = other.GetComponent<Actor>();
        if (actor != null)
        {
            actor.AddZone(this);
            return;
        }
        CountBlock(other, true);
    }

    // A sliding block counts while it is over a cell of its own track.
    void CountBlock(Collider2D other, bool arrived)
    {
        ParentedMover mover = other.GetComponent<ParentedMover>();
        Vector3 p = transform.position;
        if (mover == null || !mover.OnTrack(p.x, p.y))
            return;
        if (arrived)
            passing.Add(mover);
        else
            passing.Remove(mover);
        ChangeOccupants(arrived);
    }

    void OnTriggerExit2D(Collider2D other)
    {
        Actor actor = other.GetComponent<Actor>();
        if (actor != null)
        {
            actor.RemoveZone(this);
            return;
        }
        CountBlock(other, false);
    }
}
