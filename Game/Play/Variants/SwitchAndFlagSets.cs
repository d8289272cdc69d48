using KestuEngine;

// The switch (on/off) and direction-flag sets of the game.

public class AnimatorSwitchSet : BoolVariantSet<RuntimeAnimatorController>
{
    protected override void ApplyVariant(GameObject target, bool on)
    {
        Animator animator = target.GetComponent<Animator>();
        GameUtil.InvokeSafe(this, () => animator.runtimeAnimatorController = Get(on));
    }
}

// Writes the catcher's cue for a ball of another variant; its hit cue stays.
public class SoundCueSwitchSet : BoolVariantSet<SoundCue>
{
    protected override void ApplyVariant(GameObject target, bool on)
    {
        VariantCatcher catcher = target.GetComponent<VariantCatcher>();
        GameUtil.InvokeSafe(this, () => catcher.switchCue = Get(on));
    }
}

public class SpriteSwitchSet : BoolVariantSet<Sprite>
{
    protected override void ApplyVariant(GameObject target, bool on)
    {
        SpriteRenderer renderer = target.GetComponent<SpriteRenderer>();
        GameUtil.InvokeSafe(this, () => renderer.sprite = Get(on));
    }
}

public class AnimatorFlagSet : FlagVariantSet<RuntimeAnimatorController>
{
    protected override void ApplyVariant(GameObject target, int flag)
    {
        Animator animator = target.GetComponent<Animator>();
        GameUtil.InvokeSafe(this, () => animator.runtimeAnimatorController = Get(flag));
    }
}

public class PositionFlagSet : FlagVariantSet<Vector3>
{
    protected override void ApplyVariant(GameObject target, int flag)
    {
        Transform transform = target.transform;
        GameUtil.InvokeSafe(this, () => transform.localPosition = Get(flag));
    }
}

public class SpriteFlagSet : FlagVariantSet<Sprite>
{
    protected override void ApplyVariant(GameObject target, int flag)
    {
        SpriteRenderer renderer = target.GetComponent<SpriteRenderer>();
        GameUtil.InvokeSafe(this, () => renderer.sprite = Get(flag));
    }
}

// No values of its own: the flag goes to the target's variant target.
public class VariantTargetSet : FlagVariantSetBase
{
    protected override void ApplyVariant(GameObject target, int flag)
    {
        VariantTarget variantTarget = target.GetComponent<VariantTarget>();
        GameUtil.InvokeSafe(this, () => variantTarget.SetVariant(flag));
    }
}
