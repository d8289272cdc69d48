using System;
using System.Collections.Generic;
using System.IO;
using KestuEngine;
using KestuTest;
using Platform;
using Assert = KestuTest.Assert;

namespace PlatformTests
{
    // A record under a key of its own: the stand-in's cloud outlives the test process.
    public class KeyedNote : ISaveable
    {
        readonly string key = "note-" + Guid.NewGuid().ToString("N");
        public string Text = "";

        public string Key { get { return key; } }
        public string Data() { return Text; }
        public void Apply(string text) { Text = text; }
    }

    // A record under a key of its own, merged as the progress is: the higher level wins.
    public class KeyedProgress : SaveableValue<KeyedProgress>
    {
        public static readonly string UniqueKey = "progress-" + Guid.NewGuid().ToString("N");

        [SerializeField] int highestLevel;

        public KeyedProgress() : base(UniqueKey) {}

        public int highest { get { return highestLevel; } }

        protected override void SetDefaults() { highestLevel = 0; }

        public override bool MergeFrom(KeyedProgress other)
        {
            if (highestLevel >= other.highestLevel)
                return false;
            highestLevel = other.highestLevel;
            return true;
        }
    }

    public class IosCloudStore
    {
        readonly List<string> calls = new List<string>();

        Action Success { get { return () => calls.Add("success"); } }
        Action<string> Failure { get { return error => calls.Add("failure:" + error); } }

        [Test]
        public void AMissingEntryLoadsNothingAndASaveWritesTheRecordsText()
        {
            var store = Assets.Make<Platform.iOS.CloudStore>();
            var note = new KeyedNote {Text = "kept"};
            store.Initialize(Success, Failure);
            store.Load(note, Success, Failure);
            Assert.AreEqual("kept", note.Text);
            note.Text = "{\"level\": \"ü\"}";
            store.Save(note, Success, Failure);
            Assert.AreEqual(note.Text, Platform.iOS.CloudBinding.GetString(note.Key));
            var again = new KeyedNote();
            Platform.iOS.CloudBinding.SetString("from the cloud", again.Key);
            store.Load(again, Success, Failure);
            Assert.AreEqual("from the cloud", again.Text);
            Assert.AreEqual("success;success;success;success", string.Join(";", calls));
            Assert.IsTrue(store.IsAvailable);
        }

        [Test]
        public void TheFirstInitializeAloneAddsTheReceiverToTheServicesObject()
        {
            var store = Assets.Make<Platform.iOS.CloudStore>();
            Assets.Set(store, "addCloudManager", true);
            Platform.PlatformServices services = Assets.Services(Assets.Make<RecordingLogger>(), null, store);
            store.Initialize(Success, Failure);
            store.Initialize(Success, Failure);
            Assert.AreEqual("success;success", string.Join(";", calls));
            var receivers = new List<Platform.iOS.CloudManager>();
            services.GetComponents(receivers);
            Assert.AreEqual(1, receivers.Count);
            Assert.AreEqual(Platform.iOS.CloudManager.ObjectName, services.gameObject.name);
        }

        // A malformed entry is left out of the merge with one warning naming its key: it never
        // changes the local record, and the local progress is pushed over it once there is some.
        [TestCase("{\"highestLevel\":9,")]
        [TestCase("42")]
        public void AMalformedEntryIsLoggedOnceAndTheLocalProgressPushedOverIt(string entry)
        {
            using (var scratch = new Scratch())
            {
                var files = Assets.Make<ScratchFileManager>();
                files.Folder = scratch.Folder;
                files.Body = Assets.Make<Platform.Native.FileManagerText>();
                var store = Assets.Make<Platform.iOS.CloudStore>();
                Assets.Services(Assets.Make<RecordingLogger>(), files, store);
                store.Initialize(Success, Failure);
                string key = KeyedProgress.UniqueKey;
                Platform.iOS.CloudBinding.SetString(entry, key);
                var progress = new KeyedProgress();
                progress.Sync(() => calls.Add("done"));
                progress.Sync(() => calls.Add("done"));
                Assert.AreEqual(0, progress.highest);
                Assert.AreEqual(entry, Platform.iOS.CloudBinding.GetString(key), "nothing to push yet");
                LogEntry[] log = Log.Drain();
                Assert.AreEqual(1, log.Length);
                Assert.IsTrue(log[0].message.StartsWith("The cloud entry " + key + " is not a readable record"), log[0].message);

                files.Write(key, "{\"highestLevel\":5}");
                progress.Sync(() => calls.Add("done"));
                Assert.AreEqual(5, progress.highest);
                Assert.AreEqual(progress.Data(), Platform.iOS.CloudBinding.GetString(key));
                Assert.AreEqual("{\"highestLevel\":5}", File.ReadAllText(scratch[key]));
                Assert.AreEqual("success;done;done;done", string.Join(";", calls));
                Assert.LogIsEmpty();
                Platform.iOS.CloudBinding.RemoveKey(key);
            }
        }
    }
}
