using System.Threading;
using KestuEngine;

public delegate void PooledItemHandler<TItem>(TItem item);

// Base of every pooled item: tells its pool when the engine destroys it.
public abstract class PooledItem<TItem> : MonoBehaviour where TItem : PooledItem<TItem>
{
    PooledItemHandler<TItem> destroyed;

    public event PooledItemHandler<TItem> Destroyed
    {
        add
        {
            PooledItemHandler<TItem> seen = destroyed, previous;
            do
            {
                previous = seen;
                seen = Interlocked.CompareExchange(ref destroyed, (PooledItemHandler<TItem>)System.Delegate.Combine(previous, value), previous);
            } while (seen != previous);
        }
        remove
        {
            PooledItemHandler<TItem> seen = destroyed, previous;
            do
            {
                previous = seen;
                seen = Interlocked.CompareExchange(ref destroyed, (PooledItemHandler<TItem>)System.Delegate.Remove(previous, value), previous);
            } while (seen != previous);
        }
    }

    protected virtual void OnDestroy()
    {
        PooledItemHandler<TItem> handlers = destroyed;
        if (handlers != null)
            handlers((TItem)this);
    }
}
