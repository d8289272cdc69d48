using System;
using System.Collections.Generic;
using System.IO;
using KestuEngine;
using KestuTest;
using Platform;
using Assert = KestuTest.Assert;

namespace PlatformTests
{
    // A record the stores carry as it is.
    public class Note : ISaveable
    {
        public string Text = "";

        public string Key { get { return "note"; } }
        public string Data() { return Text; }
        public void Apply(string text) { Text = text; }
    }

    public class CloudStores
    {
        // What an operation called back, as "success" or "failure:<error>".
        readonly List<string> calls = new List<string>();

        Action Success { get { return () => calls.Add("success"); } }
        Action<string> Failure { get { return error => calls.Add("failure:" + error); } }

        [Test]
        public void AnUnavailableLocalStoreMakesItsFolderAndFailsEveryOperation()
        {
            using (var world = new RecordWorld())
            {
                string closed = "closed-" + Guid.NewGuid().ToString("N");
                Assets.Set(world.Cloud, "folderName", closed + "/cloud");
                Assets.Set(world.Cloud, "unavailable", true);
                Assert.IsFalse(world.Cloud.IsAvailable);
                world.Cloud.Initialize(Success, Failure);
                Assert.IsTrue(Directory.Exists(Path.Combine(Application.persistentDataPath, closed, "cloud")));
                Directory.Delete(Path.Combine(Application.persistentDataPath, closed), true);
                world.Cloud.Load(new Note(), Success, Failure);
                world.Cloud.Save(new Note(), Success, Failure);
                Assert.AreEqual("failure:Initialize failed with Exception: The cloud store is not available;" +
                    "failure:Load failed with Exception: The cloud store is not available;" +
                    "failure:Save failed with Exception: The cloud store is not available", string.Join(";", calls));
                Assert.AreEqual(0, world.Files.Writes.Count);
            }
        }

        [Test]
        public void TheLocalStoreLoadsWhatItSavedAndAMissingEntryIsNoFailure()
        {
            using (var world = new RecordWorld())
            {
                var note = new Note {Text = "kept"};
                world.Cloud.Load(note, Success, Failure);
                Assert.AreEqual("kept", note.Text);
                world.Cloud.Save(new Note {Text = "saved"}, Success, Failure);
                world.Cloud.Load(note, Success, Failure);
                Assert.AreEqual("saved", note.Text);
                Assert.AreEqual("success;success;success", string.Join(";", calls));
                Assert.AreEqual(RecordWorld.CloudName("note"), world.Files.Writes[0]);
                Assert.AreEqual("saved", File.ReadAllText(world.CloudPath("note")));
            }
        }

        [Test]
        public void LoadBeforeInitializeFailsWithThePathJoinsError()
        {
            using (var world = new RecordWorld())
            {
                var store = Assets.Make<Platform.Native.CloudStoreLocal>();
                store.Load(new Note(), Success, Failure);
                Assert.AreEqual(1, calls.Count);
                Assert.IsTrue(calls[0].StartsWith("failure:Load failed with ArgumentNullException: "), calls[0]);
            }
        }

        [TestCase("Null")]
        [TestCase("Android")]
        public void TheNullStoresSucceedAtOnceAndKeepNothing(string kind)
        {
            ICloudStore store = kind == "Null" ? (ICloudStore)Assets.Make<Platform.Null.CloudStore>() : Assets.Make<Platform.Android.CloudStore>();
            Assert.IsTrue(store.IsAvailable);
            var note = new Note {Text = "kept"};
            store.Initialize(Success, Failure);
            store.Save(new Note {Text = "saved"}, Success, Failure);
            store.Load(note, Success, Failure);
            Assert.AreEqual("kept", note.Text);
            Assert.AreEqual("success;success;success", string.Join(";", calls));
        }

        [Test]
        public void TheDecoratorLogsKeyDataAndOutcomeInOrder()
        {
            var logger = Assets.Make<RecordingLogger>();
            Assets.Services(logger);
            var decorator = Assets.Make<Platform.Decorator.CloudStore>();
            Assets.Set(decorator, "inner", Assets.Ref<CloudStoreReference>(Assets.Make<Platform.Null.CloudStore>()));
            Assets.Set(decorator, "logContents", true);
            Assert.IsTrue(decorator.IsAvailable);
            decorator.Save(new Note {Text = "data"}, Success, Failure);
            decorator.Load(new Note {Text = "old"}, Success, Failure);
            Assert.AreEqual("LogFormat|CloudStore: Save {0}|note;LogFormat|CloudStore: Data {0}|data;LogFormat|CloudStore: {0} succeeded|Save;" +
                "LogFormat|CloudStore: Load {0}|note;LogFormat|CloudStore: {0} succeeded|Load;LogFormat|CloudStore: Data {0}|old",
                string.Join(";", logger.Lines));
            Assert.AreEqual("success;success", string.Join(";", calls));
        }

        [Test]
        public void TheDecoratorLogsAFailureAsAnErrorAndPassesItOn()
        {
            var logger = Assets.Make<RecordingLogger>();
            Assets.Services(logger);
            var decorator = Assets.Make<Platform.Decorator.CloudStore>();
            // Not initialized: the save fails.
            Assets.Set(decorator, "inner", Assets.Ref<CloudStoreReference>(Assets.Make<Platform.Native.CloudStoreLocal>()));
            decorator.Save(new Note(), Success, Failure);
            Assert.AreEqual(1, calls.Count);
            Assert.AreEqual("LogErrorFormat|CloudStoreLocal: {0} failed: {1}|Save," + calls[0].Substring("failure:".Length), logger.Lines[1]);
        }

        [Test]
        public void AnExceptionInSuccessIsOneFailureAndOneInThatFailureReachesTheCaller()
        {
            var store = Assets.Make<Platform.Null.CloudStore>();
            store.Save(new Note(), () => { throw new InvalidOperationException("success broke"); }, Failure);
            Assert.AreEqual("failure:Save failed with InvalidOperationException: success broke", string.Join(";", calls));
            var thrown = Assert.Throws<InvalidOperationException>(() =>
                store.Load(new Note(), () => { throw new FormatException("success broke"); }, error => { throw new InvalidOperationException(error); }));
            Assert.AreEqual("Load failed with FormatException: success broke", thrown.Message);
        }
    }
}
