using System;
using System.Collections.Generic;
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
    }
}
