using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuTest;
using Platform;

// The progress store's record through the platform services, with files and a cloud copy kept
// in memory by the test.
public class ProgressFlow
{
    public class MemoryFiles : ScriptableObject, IFileManager
    {
        public readonly Dictionary<string, string> Files = new Dictionary<string, string>();

        public string Name { get { return GetType().Name; } }
        public bool Exists(string name) { return Files.ContainsKey(name); }
        public string Read(string name) { string text; return Files.TryGetValue(name, out text) ? text : null; }
        public void Write(string name, string text) { Files[name] = text; }
        public void Delete(string name) { Files.Remove(name); }
        public void Rename(string name, string newName) { Files[newName] = Files[name]; Files.Remove(name); }
    }

    public class MemoryCloud : ScriptableObject, ICloudStore
    {
        public string InitializeError;
        public readonly Dictionary<string, string> Copies = new Dictionary<string, string>();

        public string Name { get { return GetType().Name; } }
        public bool IsAvailable { get { return InitializeError == null; } }

        public void Initialize(Action success, Action<string> failure)
        {
            if (InitializeError != null)
                failure(InitializeError);
            else
                success();
        }

        public void Load(ISaveable record, Action success, Action<string> failure)
        {
            string text;
            if (!Copies.TryGetValue(record.Key, out text))
            {
                failure("no copy");
                return;
            }
            record.Apply(text);
            success();
        }

        public void Save(ISaveable record, Action success, Action<string> failure)
        {
            Copies[record.Key] = record.Data();
            success();
        }
    }

    MemoryFiles files;
    MemoryCloud cloud;

    ProgressStore Make()
    {
        GameHost.Start();
        files = ScriptableObject.CreateInstance<MemoryFiles>();
        cloud = ScriptableObject.CreateInstance<MemoryCloud>();
        var services = new GameObject("Services").AddComponent<PlatformServices>();
        Wire(services, "fileManager", new FileManagerReference(), files);
        Wire(services, "cloudStore", new CloudStoreReference(), cloud);
        var store = ScriptableObject.CreateInstance<ProgressStore>();
        store.managerSceneIndex = 1;
        store.firstSceneIndex = 2;
        store.firstLevelIndex = 3;
        store.sceneNames = new[] {"Startup", "Persistent", "Home", "Level1", "Level2", "Bonus1", "Level3"};
        return store;
    }

    // As deserialization leaves a reference: its target set, then told.
    public static void Wire(PlatformServices services, string field, Reference reference, KestuEngine.Object target)
    {
        typeof(Reference).GetField("target", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(reference, target);
        ((ISerializationCallbackReceiver)reference).OnAfterDeserialize();
        typeof(PlatformServices).GetField(field, BindingFlags.Instance | BindingFlags.NonPublic).SetValue(services, reference);
    }

    [Test]
    public void BootLoadLevelRecordsTheLevelOfTheSceneOnlyWhenAsked()
    {
        ProgressStore store = Make();
        LevelLoader loader = new GameObject("Loader").AddComponent<LevelLoader>();
        loader.store = store;
        Assert.IsNotNull(loader.LoadLevel(4, false), "a load started");
        Assert.IsFalse(files.Files.ContainsKey("LevelProgress.json"), "nothing recorded");
        Assert.AreEqual(0, store.Progress.current);

        LevelLoader second = new GameObject("Loader2").AddComponent<LevelLoader>();
        second.store = store;
        Coroutine first = second.LoadLevel(6, true);
        Assert.IsTrue(second.IsLoading);
        Assert.AreEqual(3, store.Progress.current, "Level3 is level 3");
        Assert.AreEqual(3, store.Progress.highest);
        Assert.IsTrue(files.Files["LevelProgress.json"].Contains("\"currentLevel\": 3"), files.Files["LevelProgress.json"]);
        Assert.AreSame(first, second.LoadLevel(3, true), "a request during a load gets the running one");
        Assert.AreEqual(3, store.Progress.current, "and records nothing");
        Assert.AreEqual(6, store.SavedBuildIndex);
        Assert.AreEqual(6, store.HighestBuildIndex);
    }

    [Test]
    public void BootCloudFailureIsLoggedAndTheRecordStillSyncs()
    {
        ProgressStore store = Make();
        cloud.InitializeError = "not signed in";
        cloud.Copies["LevelProgress.json"] = "{\"highestLevel\": 2, \"currentLevel\": 2}";
        bool done = false;
        store.SaveToCloud(() => done = true);
        Assert.IsTrue(done, "done ran");
        Assert.LogContains("ProgressStore: the cloud store failed: not signed in");
        Assert.AreEqual(2, store.Progress.highest, "synchronised all the same");
    }

    [TestCase(5, true)]
    [TestCase(0, false)]
    public void BootLoadFromCloudTellsWhetherTheCloudRaisedTheProgress(int cloudHighest, bool raised)
    {
        ProgressStore store = Make();
        store.Progress.SetCurrent(1);
        cloud.Copies["LevelProgress.json"] = "{\"highestLevel\": " + cloudHighest + ", \"currentLevel\": 0}";
        bool? answer = null;
        store.LoadFromCloud(r => answer = r);
        Assert.AreEqual(raised, answer);
        Assert.AreEqual(Math.Max(1, cloudHighest), store.Progress.highest);
    }
}
