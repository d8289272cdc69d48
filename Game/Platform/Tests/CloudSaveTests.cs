using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using KestuTest;
using Platform;
using Assert = KestuTest.Assert;

namespace PlatformTests
{
    // The save road on the device: a record change saves the file, then merges with the iCloud
    // key-value store through the binding and the native plugin.
    public class CloudSave
    {
        [DllImport("__Internal")]
        static extern void KestuTestCloudServerSetString(byte[] key, byte[] value);

        [DllImport("__Internal")]
        static extern long KestuTestCloudSynchronizeCount();

        static void OtherDeviceWrites(string key, string value) { KestuTestCloudServerSetString(CloudAccount.Utf8(key), CloudAccount.Utf8(value)); }

        [Test]
        public void EndToEndProgressSynchronisesBothWays()
        {
            using (var scratch = new Scratch())
            {
                const string key = "LevelProgress.json";
                Platform.iOS.CloudBinding.RemoveKey(key);
                OtherDeviceWrites(key, null);
                var files = Assets.Make<ScratchFileManager>();
                files.Folder = scratch.Folder;
                files.Body = Assets.Make<Platform.Native.FileManagerBinary>();
                var store = Assets.Make<Platform.iOS.CloudStore>();
                Assets.Set(store, "addCloudManager", true);
                var decorator = Assets.Make<Platform.Decorator.CloudStore>();
                Assets.Set(decorator, "inner", Assets.Ref<CloudStoreReference>(store));
                Assets.Services(Assets.Make<RecordingLogger>(), files, decorator);
                var calls = new List<string>();
                decorator.Initialize(() => calls.Add("initialized"), error => calls.Add("failure:" + error));
                Assert.IsTrue(decorator.IsAvailable);

                var progress = new LevelProgress();
                long synchronized = KestuTestCloudSynchronizeCount();
                progress.SetCurrent(3);
                Assert.IsTrue(KestuTestCloudSynchronizeCount() > synchronized);
                Assert.IsTrue(File.Exists(scratch[key]));
                Assert.IsFalse(File.ReadAllText(scratch[key]) == progress.Data(), "the local body is the binary one, not the text");
                Assert.AreEqual(progress.Data(), Platform.iOS.CloudBinding.GetString(key));
                Assert.IsTrue(progress.Data().Contains("\n"), "the cloud copy is pretty-printed");

                // Another device got further: the next sync takes it over without pushing back.
                OtherDeviceWrites(key, "{\"highestLevel\": 7, \"currentLevel\": 2}");
                progress.Sync(() => calls.Add("done"));
                Assert.AreEqual(7, progress.highest);
                Assert.AreEqual(7, progress.current);
                Assert.AreEqual(7, Stored().highest, "the local file holds the merge");
                Assert.AreEqual("{\"highestLevel\": 7, \"currentLevel\": 2}", Platform.iOS.CloudBinding.GetString(key));

                // Further here: pushed.
                progress.SetCurrent(9);
                StringAssertContains(Platform.iOS.CloudBinding.GetString(key), "\"highestLevel\": 9");

                // A damaged cloud value changes nothing here, and the progress is pushed over it.
                OtherDeviceWrites(key, "{\"highestLevel\": [");
                progress.Sync(() => calls.Add("done"));
                Assert.AreEqual(9, progress.highest);
                Assert.AreEqual(9, Stored().highest);
                StringAssertContains(Platform.iOS.CloudBinding.GetString(key), "\"highestLevel\": 9");
                Assert.AreEqual("initialized;done;done", string.Join(";", calls));

                CloudAccount.SetSignedIn(false);
                Assert.IsFalse(decorator.IsAvailable);
                CloudAccount.SetSignedIn(true);
                Assert.IsTrue(decorator.IsAvailable);
                Platform.iOS.CloudBinding.RemoveKey(key);
                OtherDeviceWrites(key, null);
            }
        }

        // The record as its local file holds it.
        static LevelProgress Stored()
        {
            var stored = new LevelProgress();
            stored.Load();
            return stored;
        }

        static void StringAssertContains(string text, string part)
        {
            Assert.IsTrue(text != null && text.Contains(part), "\"" + text + "\" lacks \"" + part + "\"");
        }
    }
}
