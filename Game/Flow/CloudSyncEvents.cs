using KestuEngine;
using KestuEngine.Events;

// Turns the cloud synchronisation's two notifications into events of a scene. The relays are
// attached while the component is enabled and detached when it is disabled, so that the
// persistent synchroniser never calls into a scene that is gone.
public class CloudSyncEvents : MonoBehaviour
{
    public KestuEvent onSynced = new KestuEvent();
    public KestuEvent onProgressChanged = new KestuEvent();

    CloudProgressSync attachedTo;
    CloudProgressSync.SyncDoneHandler syncedRelay;
    CloudProgressSync.SyncDoneHandler changedRelay;

    void OnEnable()
    {
        Attach();
    }

    void OnDisable()
    {
        Detach();
    }

    public void Attach()
    {
        CloudProgressSync sync = CloudProgressSync.Instance;
        if (sync == null || attachedTo != null)
            return;
        if (syncedRelay == null)
        {
            syncedRelay = RelaySynced;
            changedRelay = RelayProgressChanged;
        }
        attachedTo = sync;
        sync.Synced = (CloudProgressSync.SyncDoneHandler)System.Delegate.Combine(sync.Synced, syncedRelay);
        sync.ProgressChanged = (CloudProgressSync.SyncDoneHandler)System.Delegate.Combine(sync.ProgressChanged, changedRelay);
        if (sync.IsSynced)
            onSynced.Invoke();
    }

    public void Detach()
    {
        CloudProgressSync sync = attachedTo;
        attachedTo = null;
        if (ReferenceEquals(sync, null))
            return;
        sync.Synced = (CloudProgressSync.SyncDoneHandler)System.Delegate.Remove(sync.Synced, syncedRelay);
        sync.ProgressChanged = (CloudProgressSync.SyncDoneHandler)System.Delegate.Remove(sync.ProgressChanged, changedRelay);
    }

    void RelaySynced()
    {
        onSynced.Invoke();
    }

    void RelayProgressChanged()
    {
        onProgressChanged.Invoke();
    }
}
