using KestuEngine;

public delegate void PooledItemHandler<TItem>(TItem item);

// Base of every pooled item: tells its pool when the engine destroys it.
public abstract class PooledItem<TItem> : MonoBehaviour where TItem : PooledItem<TItem>
{
    PooledItemHandler<TItem> destroyed;

    // Items live on the main thread, so the accessors need no interlocking.
    public event PooledItemHandler<TItem> Destroyed
    {
        add { destroyed += value; }
        remove { destroyed -= value; }
    }

    protected virtual void OnDestroy()
    {
        PooledItemHandler<TItem> handlers = destroyed;
        if (handlers != null)
            handlers((TItem)this);
    }
}
