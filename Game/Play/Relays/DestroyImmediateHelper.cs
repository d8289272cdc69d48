using KestuEngine;

// Destroys itself or its whole object at once, from a scene event.
public class DestroyImmediateHelper : MonoBehaviour
{
    public const int FlagBit = 8;
    public const int FlagValue = 256;

    public bool componentOnly;
    public bool flagB;

    public void DestroyNow()
    {
        if (componentOnly)
            Object.DestroyImmediate(this);
        else
            Object.DestroyImmediate(gameObject);
    }

    public bool FlagB()
    {
        return flagB;
    }

    public static bool HasFlagBit(int value)
    {
        return (value & (1 << FlagBit)) != 0;
    }

    public static int Flag()
    {
        return FlagValue;
    }
}
