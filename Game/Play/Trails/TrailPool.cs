using KestuEngine;

// The trails of the scene's balls: a let-go trail is detached, stops emitting and comes back
// once it has faded on the game clock.
public class TrailPool : TimedReturnPool<TrailPool, TrailEffect, TrailRequest>
{
    public TrailRequest pending;

    public TrailEffect Spawn(Transform parent, int variant)
    {
        pending.parent = parent;
        pending.variant = variant;
        return Get(pending);
    }

    protected override double CurrentTime()
    {
        return GameClock.Time;
    }

    protected override void ActivateItem(TrailEffect item, TrailRequest request)
    {
        base.ActivateItem(item, request);
        item.transform.SetParent(request.parent, true);
        item.Clear();
        item.enabled = true;
        item.Flash(request.variant);
        item.SetEmitting(true);
    }

    protected override double ItemEndTime(TrailEffect item)
    {
        item.SetEmitting(false);
        item.transform.SetParent(null, true);
        return CurrentTime() + (double)item.FlashDuration;
    }

    protected override bool IsItemDone(TrailEffect item)
    {
        item.Clear();
        item.enabled = false;
        return true;
    }
}
