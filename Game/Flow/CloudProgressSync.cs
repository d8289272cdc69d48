using KestuEngine;

// Mirrors the player's progress to the cloud store: once when the game starts, then a reload
// every time the application regains focus; listeners hear when the first synchronisation is
// done and when a reload raised the progress (another device played further).
public class CloudProgressSync : MonoBehaviour
{
    public delegate void SyncDoneHandler();

    public ProgressStore store;
    public SyncDoneHandler Synced;
    public SyncDoneHandler ProgressChanged;
    bool isSynced;

    public static CloudProgressSync Instance { get; set; }

    public bool IsSynced
    {
        get { return isSynced; }
        set { isSynced = value; }
    }

    void Awake()
    {
        Instance = this;
        IsSynced = false;
    }

    void Start()
    {
        store.SaveToCloud(OnFirstSync);
    }

    void OnApplicationFocus(bool hasFocus)
    {
        if (hasFocus && IsSynced)
            store.LoadFromCloud(OnReloaded);
    }

    public void OnFirstSync()
    {
        IsSynced = true;
        SyncDoneHandler handlers = Synced;
        if (handlers != null)
            handlers();
    }

    public void OnReloaded(bool raised)
    {
        if (!raised)
            return;
        SyncDoneHandler handlers = ProgressChanged;
        if (handlers != null)
            handlers();
    }
}
