using System;
using KestuEngine;

// A pooled trail: it flashes (fully opaque, even width) and fades back to its authored alphas
// and taper over its lifetime, and its end points can be pinned onto a point such as a bounce.
public class TrailEffect : PooledItem<TrailEffect>
{
    [NonSerialized] public TrailRenderer trail;
    [NonSerialized] public VariantSelector variantSelector;
    [NonSerialized] public float flashEnd;
    [NonSerialized] float flashDuration;
    [NonSerialized] public float[] baseAlphas;
    [NonSerialized] public float baseEndWidth;
    [NonSerialized] public bool pinPending;
    [NonSerialized] public Vector2 pinPosition;
    [NonSerialized] bool taken;
    [NonSerialized] bool flashing;

    public TrailRenderer Trail
    {
        get
        {
            if (!taken)
            {
                taken = true;
                trail = GetComponent<TrailRenderer>();
                variantSelector = GetComponent<VariantSelector>();
                GradientAlphaKey[] keys = trail.colorGradient.alphaKeys;
                baseAlphas = new float[keys.Length];
                for (int i = 0; i < keys.Length; i++)
                    baseAlphas[i] = keys[i].alpha;
                flashDuration = trail.time;
                baseEndWidth = trail.endWidth;
            }
            return trail;
        }
    }

    public float FlashDuration
    {
        get { TrailRenderer unused = Trail; return flashDuration; }
        set { TrailRenderer unused = Trail; flashDuration = value; }
    }

    public void Flash(int variant)
    {
        TrailRenderer unused = Trail;
        if (variantSelector != null)
            variantSelector.SetIndex(variant);
        flashEnd = Time.time + flashDuration;
        flashing = true;
    }

    public void SetEmitting(bool on) { Trail.emitting = on; }
    public void Show() { Trail.enabled = true; }
    public void Hide() { Trail.enabled = false; }
    public void Clear() { Trail.Clear(); }

    // Point n-1 (atEnd) or 0 moves onto (x, y); with two, the next one inwards too, and the outer
    // one half a unit nearer the viewer.
    public void PinEnds(bool two, bool atEnd, float x, float y)
    {
        TrailRenderer renderer = Trail;
        int n = renderer.positionCount;
        if (n < 2)
            return;
        int i = atEnd ? n - 1 : 0;
        float z = renderer.GetPosition(i).z;
        if (two)
        {
            renderer.SetPosition(i, new Vector3(x, y, z - 0.5f));
            i = atEnd ? n - 2 : 1;
        }
        renderer.SetPosition(i, new Vector3(x, y, z));
    }

    public void PinStartLater(float x, float y)
    {
        pinPosition = new Vector2(x, y);
        pinPending = true;
    }

    public void SendBack()
    {
        Trail.sortingOrder = Trail.sortingOrder - 1;
    }

    void Update()
    {
        TrailRenderer renderer = Trail;
        if (pinPending && renderer.positionCount > 1)
        {
            PinEnds(true, false, pinPosition.x, pinPosition.y);
            pinPending = false;
        }
        if (!flashing)
            return;
        float now = Time.time;
        float f = 0f;
        if (now <= flashEnd && flashDuration > 0f)
            f = (flashEnd - now) / flashDuration;
        // A frame that falls past the end writes the authored look once, so no trace of the
        // flash stays behind when no frame lands exactly on its end.
        if (now > flashEnd)
            flashing = false;
        ApplyFlash(renderer, f);
    }

    void ApplyFlash(TrailRenderer renderer, float f)
    {
        Gradient gradient = renderer.colorGradient;
        GradientAlphaKey[] keys = gradient.alphaKeys;
        int count = Math.Min(keys.Length, baseAlphas.Length);
        for (int i = 0; i < count; i++)
            keys[i].alpha = baseAlphas[i] + (1f - baseAlphas[i]) * f;
        gradient.alphaKeys = keys;
        renderer.colorGradient = gradient;
        renderer.endWidth = baseEndWidth + (renderer.startWidth - baseEndWidth) * f;
    }
}
