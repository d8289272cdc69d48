using KestuEngine;

// Asks the player once for a store rating when a chosen level is reached; a request the system
// made is remembered in a saved record, one the system could not make is tried again next time.
public class StoreReviewPrompt : MonoBehaviour
{
    public int requestLevel = 50;
    FirstLaunchRecord record;

    FirstLaunchRecord Record
    {
        get
        {
            // Made on first use; making it loads the saved state.
            if (record == null)
                record = new FirstLaunchRecord();
            return record;
        }
    }

    void Start()
    {
        Subscribe();
    }

    // Never removed: the prompt lives beside the level manager in the persistent scene.
    public void Subscribe()
    {
        LevelManager manager = LevelManager.Instance;
        if (manager == null)
        {
            Debug.LogWarningFormat(this, GameTexts.ReviewWithoutLevels, name);
            return;
        }
        manager.LevelNumberChanged += OnLevelNumberChanged;
    }

    public void OnLevelNumberChanged(int level)
    {
        if (level == requestLevel)
            TryRequest();
    }

    public void TryRequest()
    {
        if (Record.IsMarked)
            return;
        if (KestuEngine.iOS.Device.RequestStoreReview())
            Record.Mark(true);
    }
}
