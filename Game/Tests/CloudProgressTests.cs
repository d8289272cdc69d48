using System.Reflection;
using KestuEngine;
using KestuTest;
using Platform;

namespace ScreenChecks
{
// The progress synchroniser on the platform's local-folder cloud store, whose files (the
// "Cloud" folder standing in for another device's copy) the test keeps in memory; focus changes
// are the engine's own "OnApplicationFocus" message.
public class CloudProgress
{
    const string CloudCopy = "Cloud/LevelProgress.json";

    ProgressFlow.MemoryFiles files;
    global::CloudProgressSync sync;
    int synced;
    int changed;

    // The synchroniser awake but not started.
    void Make(bool cloudFails)
    {
        GameHost.Start();
        files = ScriptableObject.CreateInstance<ProgressFlow.MemoryFiles>();
        var cloud = ScriptableObject.CreateInstance<Platform.Native.CloudStoreLocal>();
        typeof(Platform.Native.CloudStoreLocal).GetField("unavailable", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(cloud, cloudFails);
        var services = new GameObject("Services").AddComponent<PlatformServices>();
        ProgressFlow.Wire(services, "fileManager", new FileManagerReference(), files);
        ProgressFlow.Wire(services, "cloudStore", new CloudStoreReference(), cloud);
        var store = ScriptableObject.CreateInstance<global::ProgressStore>();
        store.managerSceneIndex = 1;
        store.firstSceneIndex = 2;
        store.firstLevelIndex = 3;
        store.sceneNames = new[] {"Startup", "Persistent", "Home", "Level1", "Level2", "Bonus1", "Level3"};
        var holder = new GameObject("Managers");
        holder.SetActive(false);
        sync = holder.AddComponent<global::CloudProgressSync>();
        sync.store = store;
        holder.SetActive(true);
        sync.Synced += () => synced++;
        sync.ProgressChanged += () => changed++;
    }

    static void Frame()
    {
        GameHost.NextFrame(1.0 / 60.0);
    }

    void Focus(bool focus)
    {
        sync.gameObject.SendMessage("OnApplicationFocus", focus);
    }

    void SecondDevice(int highest)
    {
        files.Files[CloudCopy] = "{\"highestLevel\": " + highest + ", \"currentLevel\": " + highest + "}";
    }

    [Test]
    public void FocusReloadsOnlyAfterTheFirstSyncAndTellsOnlyOfHigherProgress()
    {
        Make(false);
        SecondDevice(3);
        Assert.AreSame(sync, global::CloudProgressSync.Instance);
        Assert.IsFalse(sync.IsSynced);
        Focus(true);
        Assert.AreEqual(0, changed, "no reload before the first synchronisation");
        Assert.AreEqual(0, sync.store.Progress.highest, "the cloud copy not read");

        Frame();
        Assert.IsTrue(sync.IsSynced, "synchronised when it started");
        Assert.AreEqual(1, synced);
        Assert.AreEqual(3, sync.store.Progress.highest, "the cloud's progress taken over");
        Assert.AreEqual(0, changed, "the first synchronisation is no change");

        Focus(true);
        Assert.AreEqual(0, changed, "a reload that brings no higher level");
        Focus(false);
        SecondDevice(5);
        Focus(false);
        Assert.AreEqual(0, changed, "losing the focus reloads nothing");
        Focus(true);
        Assert.AreEqual(1, changed, "the other device played further");
        Assert.AreEqual(5, sync.store.Progress.highest);
        Assert.AreEqual(1, synced, "synchronised once");
    }

    [Test]
    public void AFailingStoreIsLoggedAndTheFirstSyncStillCompletes()
    {
        Make(true);
        Frame();
        Assert.LogContains("ProgressStore: the cloud store failed: Initialize failed with Exception: The cloud store is not available");
        Assert.IsTrue(sync.IsSynced, "synchronised all the same");
        Assert.AreEqual(1, synced, "the completion ran");
    }

    [Test]
    public void EventsRelayWhileEnabledAndNotAfterTheirSceneIsGone()
    {
        Make(false);
        var early = new GameObject("Early").AddComponent<global::CloudSyncEvents>();
        int earlySynced = 0, earlyChanged = 0;
        early.onSynced.AddListener(() => earlySynced++);
        early.onProgressChanged.AddListener(() => earlyChanged++);
        Assert.AreEqual(0, earlySynced, "not synchronised yet");
        Frame();
        Assert.AreEqual(1, earlySynced, "raised when the synchronisation finished");

        var lateHolder = new GameObject("Late");
        lateHolder.SetActive(false);
        var late = lateHolder.AddComponent<global::CloudSyncEvents>();
        int lateSynced = 0;
        late.onSynced.AddListener(() => lateSynced++);
        lateHolder.SetActive(true);
        Assert.AreEqual(1, lateSynced, "enabled after the synchronisation: raised at once");
        lateHolder.SetActive(false);
        lateHolder.SetActive(true);
        Assert.AreEqual(2, lateSynced, "every enable after the synchronisation");

        SecondDevice(4);
        Focus(true);
        Assert.AreEqual(1, earlyChanged, "the progress change relayed");

        Object.DestroyImmediate(early.gameObject);
        Object.DestroyImmediate(lateHolder);
        sync.OnFirstSync();
        sync.OnReloaded(true);
        Assert.AreEqual(1, earlySynced, "no relay of a destroyed component");
        Assert.AreEqual(1, earlyChanged);
        Assert.AreEqual(2, lateSynced);
        Assert.AreEqual(1, sync.Synced.GetInvocationList().Length, "only the test's own handler is left");
        Assert.AreEqual(1, sync.ProgressChanged.GetInvocationList().Length);
    }
}
}
