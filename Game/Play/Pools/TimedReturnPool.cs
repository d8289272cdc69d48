using System;
using System.Collections.Generic;
using KestuEngine;

// A prefab pool whose released items come back only once their use has ended on the pool's
// clock (plus a margin) and the item agrees that it is done.
public abstract class TimedReturnPool<TPool, TItem, TParams> : PrefabPool<TPool, TItem, TParams>
    where TPool : TimedReturnPool<TPool, TItem, TParams>
    where TItem : PooledItem<TItem>
    where TParams : IPoolParameters
{
    public const double ReturnMargin = 0.1;
    public const string DuplicateReturnFormat = "{0}: an item is already queued for return at {1} (id {2})";
    public const string DuplicateReturnLabel = "TimedReturnPool";

    // Ordered by key so that the frame's walk stops at the first entry not yet due; kept as a
    // sorted list because walking it by index allocates nothing.
    protected readonly SortedList<ScheduleKey, TItem> returnQueue = new SortedList<ScheduleKey, TItem>();
    readonly List<KeyValuePair<ScheduleKey, TItem>> dueEntries = new List<KeyValuePair<ScheduleKey, TItem>>();
    readonly List<ScheduleKey> staleKeys = new List<ScheduleKey>();

    protected abstract double CurrentTime();

    protected abstract double ItemEndTime(TItem item);

    protected abstract bool IsItemDone(TItem item);

    public override void Release(TItem item)
    {
        var key = new ScheduleKey(ItemEndTime(item) + ReturnMargin, item.GetHashCode());
        try
        {
            returnQueue.Add(key, item);
        }
        catch (ArgumentException e)
        {
            Debug.LogException(e, item);
            Debug.LogErrorFormat(DuplicateReturnFormat, DuplicateReturnLabel, key.time, key.id);
        }
    }

    protected virtual void Update()
    {
        if (returnQueue.Count == 0)
            return;
        double now = CurrentTime();
        IList<ScheduleKey> keys = returnQueue.Keys;
        IList<TItem> items = returnQueue.Values;
        for (int i = 0; i < keys.Count && now > keys[i].time; i++)
            dueEntries.Add(new KeyValuePair<ScheduleKey, TItem>(keys[i], items[i]));
        for (int i = 0; i < dueEntries.Count; i++)
        {
            if (TryReturn(dueEntries[i].Value))
                returnQueue.Remove(dueEntries[i].Key);
        }
        dueEntries.Clear();
    }

    protected bool TryReturn(TItem item)
    {
        if (item == null)
            return true;
        if (!IsItemDone(item))
            return false;
        base.Release(item);
        return true;
    }

    public override bool ForgetItem(TItem item)
    {
        bool wasFree = base.ForgetItem(item);
        int id = item.GetHashCode();
        IList<ScheduleKey> keys = returnQueue.Keys;
        for (int i = 0; i < keys.Count; i++)
        {
            if (keys[i].id == id)
                staleKeys.Add(keys[i]);
        }
        if (staleKeys.Count > 0)
        {
            for (int i = 0; i < staleKeys.Count; i++)
                returnQueue.Remove(staleKeys[i]);
            staleKeys.Clear();
        }
        return wasFree;
    }
}
