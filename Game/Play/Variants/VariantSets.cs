using KestuEngine;

// Sets keyed by a variant index 0 to 3.
public abstract class VariantSetBase : ScriptableObject
{
    protected abstract void ApplyVariant(GameObject target, int index);

    public void Apply(GameObject target, int index)
    {
        ApplyVariant(target, index);
    }
}

public abstract class VariantSet<T> : VariantSetBase
{
    public T variant0;
    public T variant1;
    public T variant2;
    public T variant3;

    // Any other index, negative ones included, gives the default.
    public T Get(int index)
    {
        switch (index)
        {
            case 0: return variant0;
            case 1: return variant1;
            case 2: return variant2;
            case 3: return variant3;
            default: return default(T);
        }
    }
}

// Sets keyed by an on/off flag.
public abstract class BoolVariantSetBase : ScriptableObject
{
    protected abstract void ApplyVariant(GameObject target, bool on);

    public void Apply(GameObject target, bool on)
    {
        ApplyVariant(target, on);
    }
}

public abstract class BoolVariantSet<T> : BoolVariantSetBase
{
    public T whenTrue;
    public T whenFalse;

    public T Get(bool on)
    {
        return on ? whenTrue : whenFalse;
    }
}

// Sets keyed by a single-bit direction flag 1, 2, 4 or 8.
public abstract class FlagVariantSetBase : ScriptableObject
{
    protected abstract void ApplyVariant(GameObject target, int flag);

    public void Apply(GameObject target, int flag)
    {
        ApplyVariant(target, flag);
    }
}

public abstract class FlagVariantSet<T> : FlagVariantSetBase
{
    public T forFlag1;
    public T forFlag2;
    public T forFlag4;
    public T forFlag8;

    // Any other value (0, combinations, anything above 8) gives the default.
    public T Get(int flag)
    {
        switch (flag)
        {
            case 1: return forFlag1;
            case 2: return forFlag2;
            case 4: return forFlag4;
            case 8: return forFlag8;
            default: return default(T);
        }
    }
}
