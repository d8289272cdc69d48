using KestuEngine;

// Applies the variant sets of an object for its variant index, direction flag and on/off state,
// and passes each value on to the selectors of its parts.
public class VariantSelector : MonoBehaviour
{
    public VariantSetBase[] indexSets = new VariantSetBase[0];
    public FlagVariantSetBase[] flagSets = new FlagVariantSetBase[0];
    public BoolVariantSetBase[] boolSets = new BoolVariantSetBase[0];
    public VariantSelector[] children = new VariantSelector[0];
    public bool skipUnchanged = true;
    public bool resetLists = true;
    public bool indexApplied;
    public int selectedIndex;
    public int selectedFlag;
    public bool boolApplied;
    public bool selectedBool;

    // The SetVariant rule of the play objects: 0 keeps the current variant, which the object's own
    // selector (if any) then shows; answers the variant kept.
    public static int ShowOn(Component owner, int current, int v)
    {
        int variant = v != 0 ? v : current;
        VariantSelector selector = owner.GetComponent<VariantSelector>();
        if (selector != null)
            selector.SetIndex(variant);
        return variant;
    }

    public void SetIndex(int index)
    {
        if (skipUnchanged && indexApplied && index == selectedIndex)
            return;
        selectedIndex = index;
        ApplyIndex();
        indexApplied = true;
        for (int i = 0; i < children.Length; i++)
            children[i].SetIndex(index);
    }

    // The initial flag 0 counts as applied.
    public void SetFlag(int flag)
    {
        if (skipUnchanged && flag == selectedFlag)
            return;
        selectedFlag = flag;
        ApplyFlag();
        for (int i = 0; i < children.Length; i++)
            children[i].SetFlag(flag);
    }

    public void SetBool(bool on)
    {
        if (skipUnchanged && boolApplied && on == selectedBool)
            return;
        selectedBool = on;
        ApplyBool();
        boolApplied = true;
        for (int i = 0; i < children.Length; i++)
            children[i].SetBool(on);
    }

    public void ApplyIndex()
    {
        if (this == null)
            return;
        for (int i = 0; i < indexSets.Length; i++)
        {
            VariantSetBase set = indexSets[i];
            GameUtil.InvokeSafe(this, () => set.Apply(gameObject, selectedIndex));
        }
    }

    public void ApplyFlag()
    {
        if (this == null)
            return;
        for (int i = 0; i < flagSets.Length; i++)
        {
            FlagVariantSetBase set = flagSets[i];
            GameUtil.InvokeSafe(this, () => set.Apply(gameObject, selectedFlag));
        }
    }

    public void ApplyBool()
    {
        if (this == null)
            return;
        for (int i = 0; i < boolSets.Length; i++)
        {
            BoolVariantSetBase set = boolSets[i];
            GameUtil.InvokeSafe(this, () => set.Apply(gameObject, selectedBool));
        }
    }

    public void ResetLists()
    {
        if (!resetLists)
            return;
        indexSets = new VariantSetBase[0];
        flagSets = new FlagVariantSetBase[0];
        boolSets = new BoolVariantSetBase[0];
    }
}
