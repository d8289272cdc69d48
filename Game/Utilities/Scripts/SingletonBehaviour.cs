using KestuEngine;

// Base of the components of which one instance per scene is used. The first enabled instance
// registers itself; a second one neither replaces nor destroys it, it only stays unregistered
// until it is enabled again after the slot was cleared.
public abstract class SingletonBehaviour<T> : MonoBehaviour where T : SingletonBehaviour<T>
{
    public static T Instance { get; private set; }

    // Engine object equality: a destroyed instance counts as none.
    public static bool IsInstance(Object candidate)
    {
        return Instance == candidate;
    }

    public static void Register(Object candidate, bool on)
    {
        if (on)
        {
            if (Instance != null)
                return;
            T instance = (T)candidate;
            Instance = instance;
            instance.OnBecameInstance();
        }
        else if (IsInstance(candidate))
        {
            Instance = null;
        }
    }

    protected virtual void Awake()
    {
        if (isActiveAndEnabled)
            Register(this, true);
        OnAwake();
    }

    protected virtual void OnEnable()
    {
        Register(this, true);
    }

    protected virtual void OnDisable()
    {
        Register(this, false);
    }

    protected virtual void OnAwake() {}

    protected virtual void OnBecameInstance() {}

    // Kept for derived classes; the base never calls it.
    protected virtual void OnReleased() {}
}
