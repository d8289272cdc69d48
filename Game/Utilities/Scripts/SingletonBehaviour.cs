using KestuEngine;

// Base of the components of which one instance per scene is used. The first enabled instance
// registers itself; disabling the registered one clears the slot for the next.
public abstract class SingletonBehaviour<T> : MonoBehaviour where T : SingletonBehaviour<T>
{
    public static T Instance { get; private set; }

    protected virtual void Awake()
    {
        OnAwake();
    }

    protected virtual void OnEnable()
    {
        if (Instance != null)
            return;
        Instance = (T)this;
        OnBecameInstance();
    }

    protected virtual void OnDisable()
    {
        if (ReferenceEquals(Instance, this))
            Instance = null;
    }

    protected virtual void OnAwake() {}

    protected virtual void OnBecameInstance() {}

    // Kept for derived classes; the base never calls it.
    protected virtual void OnReleased() {}
}
