using System;
using System.Collections.Generic;
using KestuEngine;

// A pool of items of one kind, reached through its singleton instance: items are created on
// demand, handed out again once released, and forgotten when the engine destroys them.
public abstract class ObjectPool<TPool, TItem, TParams> : SingletonBehaviour<TPool>
    where TPool : ObjectPool<TPool, TItem, TParams>
    where TItem : PooledItem<TItem>
    where TParams : IPoolParameters
{
    public bool reuseItems = true;
    [NonSerialized] protected HashSet<TItem> freeItems;
    [NonSerialized] protected int serial;

    static Predicate<TItem> s_IsDestroyed;

    protected override void Awake()
    {
        freeItems = new HashSet<TItem>();
        base.Awake();
    }

    // Free items destroyed with their scene are dropped when the pool becomes the instance.
    protected override void OnBecameInstance()
    {
        PruneDestroyed();
    }

    public TItem Get(TParams parameters)
    {
        TItem item = null;
        if (reuseItems && freeItems.Count > 0)
        {
            foreach (TItem free in freeItems)
            {
                item = free;
                break;
            }
            freeItems.Remove(item);
        }
        else
        {
            item = CreateItem(parameters);
            item.Destroyed += new PooledItemHandler<TItem>(OnItemDestroyed);
        }
        ActivateItem(item, parameters);
        return item;
    }

    protected abstract TItem CreateItem(TParams parameters);

    protected abstract void ActivateItem(TItem item, TParams parameters);

    protected abstract void DestroyItem(TItem item);

    public virtual void Release(TItem item)
    {
        if (reuseItems)
            freeItems.Add(item);
        else
            DestroyItem(item);
    }

    public virtual bool ForgetItem(TItem item)
    {
        return freeItems != null && freeItems.Remove(item);
    }

    protected void OnItemDestroyed(TItem item)
    {
        ForgetItem(item);
    }

    protected int NextSerial()
    {
        return serial++;
    }

    protected void PruneDestroyed()
    {
        if (s_IsDestroyed == null)
            s_IsDestroyed = IsDestroyed;
        freeItems.RemoveWhere(s_IsDestroyed);
    }

    static bool IsDestroyed(TItem item)
    {
        return item == null;
    }
}
