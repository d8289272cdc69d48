using KestuEngine;

// The index-keyed sets of the game: each writes its value for the index into one property of a
// component of the target.

public class AnimatorControllerSet : VariantSet<RuntimeAnimatorController>
{
    protected override void ApplyVariant(GameObject target, int index)
    {
        Animator animator = target.GetComponent<Animator>();
        GameUtil.InvokeSafe(this, () => animator.runtimeAnimatorController = Get(index));
    }
}

// Writes the catcher's cue for a ball of another variant, as the switch sets do.
public class SoundCueSet : VariantSet<SoundCue>
{
    protected override void ApplyVariant(GameObject target, int index)
    {
        VariantCatcher catcher = target.GetComponent<VariantCatcher>();
        GameUtil.InvokeSafe(this, () => catcher.switchCue = Get(index));
    }
}

public class ParticleColorSet : VariantSet<ColorSwatch>
{
    protected override void ApplyVariant(GameObject target, int index)
    {
        ParticleSystem system = target.GetComponent<ParticleSystem>();
        GameUtil.InvokeSafe(this, () =>
        {
            ParticleSystem.MainModule main = system.main;
            main.startColor = new ParticleSystem.MinMaxGradient(Get(index).color);
        });
    }
}

// Writes the sound of the target's fixed cue.
public class ReferenceSet : VariantSet<SoundAsset>
{
    protected override void ApplyVariant(GameObject target, int index)
    {
        FixedSoundCue cue = target.GetComponent<FixedSoundCue>();
        GameUtil.InvokeSafe(this, () => cue.sound = Get(index));
    }
}

public class ControllerFlagSetChoice : VariantSet<AnimatorFlagSet>
{
    protected override void ApplyVariant(GameObject target, int index)
    {
        VariantTarget variantTarget = target.GetComponent<VariantTarget>();
        GameUtil.InvokeSafe(this, () =>
        {
            variantTarget.controllerSet = Get(index);
            variantTarget.Reapply();
        });
    }
}

public class SpriteFlagSetChoice : VariantSet<SpriteFlagSet>
{
    protected override void ApplyVariant(GameObject target, int index)
    {
        VariantTarget variantTarget = target.GetComponent<VariantTarget>();
        GameUtil.InvokeSafe(this, () =>
        {
            variantTarget.spriteSet = Get(index);
            variantTarget.Reapply();
        });
    }
}

public class SpriteSet : VariantSet<Sprite>
{
    protected override void ApplyVariant(GameObject target, int index)
    {
        SpriteRenderer renderer = target.GetComponent<SpriteRenderer>();
        GameUtil.InvokeSafe(this, () => renderer.sprite = Get(index));
    }
}

// Every colour key of the trail's gradient takes the swatch's colour; times and alpha keys stay.
public class TrailColorSet : VariantSet<ColorSwatch>
{
    protected override void ApplyVariant(GameObject target, int index)
    {
        TrailRenderer trail = target.GetComponent<TrailRenderer>();
        GameUtil.InvokeSafe(this, () =>
        {
            Color color = Get(index).color;
            Gradient gradient = trail.colorGradient;
            GradientColorKey[] keys = gradient.colorKeys;
            for (int i = 0; i < keys.Length; i++)
                keys[i].color = color;
            gradient.colorKeys = keys;
            trail.colorGradient = gradient;
        });
    }
}
