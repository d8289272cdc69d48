using System;
using KestuEngine;

// Pulses its object's scale along a curve, started on demand; shows a variant.
public class ScalePulse : MonoBehaviour
{
    public int variant = 1;
    [NonSerialized] public AnimationCurve curve;
    [NonSerialized] public float startTime;
    [NonSerialized] public float duration;

    public void SetVariant(int v)
    {
        variant = VariantSelector.ShowOn(this, variant, v);
    }

    void OnEnable()
    {
        SetVariant(0);
    }

    public void Play(AnimationCurve pulse)
    {
        curve = pulse;
        startTime = Time.time;
        duration = 0f;
        Keyframe[] keys = pulse != null ? pulse.keys : null;
        if (keys != null && keys.Length > 0)
            duration = keys[keys.Length - 1].time;
        Apply(0f);
    }

    void Apply(float t)
    {
        if (curve != null)
            transform.localScale = Vector3.one * curve.Evaluate(t);
    }

    void Update()
    {
        if (curve == null)
            return;
        float x = Time.time - startTime;
        Apply(Mathf.Clamp01(x));
        if (x >= duration)
            curve = null;
    }
}
