using KestuEngine;

// Re-applies a position constraint once per frame, only when the transform was moved since.
public abstract class TransformChangeWatcher : MonoBehaviour
{
    // Late, so moves made by scripts and animation in the frame are seen in the same frame.
    void LateUpdate()
    {
        ApplyIfChanged();
    }

    public virtual void ApplyIfChanged()
    {
        Transform t = transform;
        if (!t.hasChanged)
            return;
        t.position = Constrain(t.position);
        t.hasChanged = false;
    }

    public abstract Vector3 Constrain(Vector3 position);
}
