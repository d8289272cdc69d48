using KestuEngine;

// Starts the automatic move on to the next scene when the level ends (the level's own end
// event calls Fire); every new level number re-arms it.
public class LevelEndTrigger : MonoBehaviour
{
    public LevelTransition transition;
    LevelManager subscribedTo;

    public void Fire()
    {
        if (!isActiveAndEnabled)
            return;
        enabled = false;
        AnimatedActor figure = AnimatedActor.Instance;
        if (figure != null)
            figure.enabled = false;
        transition.Next(false);
    }

    public void Rearm()
    {
        enabled = true;
    }

    void Start()
    {
        LevelManager manager = LevelManager.Instance;
        if (manager == null)
            return;
        manager.LevelNumberChanged += OnLevelNumberChanged;
        subscribedTo = manager;
    }

    void OnDestroy()
    {
        if (!ReferenceEquals(subscribedTo, null))
            subscribedTo.LevelNumberChanged -= OnLevelNumberChanged;
        subscribedTo = null;
    }

    void OnLevelNumberChanged(int level)
    {
        Rearm();
    }
}
