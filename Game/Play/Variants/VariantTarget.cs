using System;
using KestuEngine;

// Remembers its direction flag and shows the sprite and the animator controller of its two flag
// sets for it.
public class VariantTarget : MonoBehaviour
{
    public SpriteFlagSet spriteSet;
    public AnimatorFlagSet controllerSet;
    [NonSerialized] public SpriteRenderer spriteRenderer;
    [NonSerialized] public Animator animator;
    public int variant;
    public bool hasVariant;

    void Awake()
    {
        spriteRenderer = GetComponent<SpriteRenderer>();
        animator = GetComponent<Animator>();
    }

    public void SetVariant(int flag)
    {
        variant = flag;
        hasVariant = true;
        GameUtil.InvokeSafe(this, () => Apply(true));
    }

    public void Reapply()
    {
        if (hasVariant)
            SetVariant(variant);
    }

    // The editor and validation entry.
    public void Refresh()
    {
        if (this == null)
            return;
        Apply(Application.isPlaying);
    }

    void Apply(bool playing)
    {
        if (spriteSet != null)
        {
            if (spriteRenderer == null && !playing)
                spriteRenderer = GetComponent<SpriteRenderer>();
            if (spriteRenderer != null)
                spriteRenderer.sprite = spriteSet.Get(variant);
        }
        if (controllerSet != null)
        {
            if (animator == null && !playing)
                animator = GetComponent<Animator>();
            if (animator != null)
                animator.runtimeAnimatorController = controllerSet.Get(variant);
        }
    }
}
