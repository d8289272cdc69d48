using System;
using System.IO;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuTest;
using Assert = KestuTest.Assert;
using Prefs = Platform.iOS.CloudPrefs;

namespace PlatformTests
{
    // The simulated device's account and document container, steered by the test host.
    public static class CloudAccount
    {
        [DllImport("__Internal", EntryPoint = "KestuTestCloudSetSignedIn")]
        static extern void SetSignedInNative([MarshalAs(UnmanagedType.I1)] bool signedIn);

        [DllImport("__Internal", EntryPoint = "KestuTestCloudLookUpContainer")]
        public static extern void LookUpContainer();

        // The identity change reaches the preferences through the receiver in the next frame.
        public static void SetSignedIn(bool signedIn)
        {
            SetSignedInNative(signedIn);
            Engine.StepFrames(1);
        }

        public static string UniqueKey(string name) { return name + "-" + Guid.NewGuid().ToString("N"); }

        // A text as native code takes it: NUL-terminated UTF-8, null as a null pointer.
        public static byte[] Utf8(string text) { return text == null ? null : System.Text.Encoding.UTF8.GetBytes(text + "\0"); }
    }

    public class CloudPrefs
    {
        [TestCase(false)]
        [TestCase(true)]
        public void IntegersAndFloatsReadBackFromEitherStore(bool signedIn)
        {
            string count = CloudAccount.UniqueKey("count");
            string ratio = CloudAccount.UniqueKey("ratio");
            Prefs.SetInt(count, 29);
            Prefs.SetFloat(ratio, 13.68f);
            CloudAccount.SetSignedIn(signedIn);
            Assert.AreEqual(signedIn, Prefs.IsSignedIn);
            Assert.AreEqual(29, Prefs.GetInt(count));
            Assert.AreEqual(13.68f, Prefs.GetFloat(ratio));
            // Each store alone holds the values.
            Assert.AreEqual(29, PlayerPrefs.GetInt(count));
            Assert.AreEqual(29, Platform.iOS.CloudBinding.GetInt(count));
            Assert.AreEqual(13.68f, Platform.iOS.CloudBinding.GetFloat(ratio));
            CloudAccount.SetSignedIn(true);
        }

        [Test]
        public void SignedInAKeyOnlyTheLocalStoreHoldsNeedsTheFallBack()
        {
            string key = CloudAccount.UniqueKey("local-only");
            PlayerPrefs.SetString(key, "local text");
            Assert.IsTrue(Prefs.IsSignedIn);
            Assert.IsNull(Prefs.GetString(key));
            Prefs.FallBackToLocal = true;
            try
            {
                Assert.AreEqual("local text", Prefs.GetString(key));
            }
            finally
            {
                Prefs.FallBackToLocal = false;
            }
        }

        [Test]
        public void BooleansAreLocalOnesAndOnlyOneIsTrue()
        {
            string key = CloudAccount.UniqueKey("flag");
            Prefs.SetBool(key, true);
            Assert.AreEqual(1, PlayerPrefs.GetInt(key));
            Assert.IsTrue(Prefs.GetBool(key));
            CloudAccount.SetSignedIn(false);
            PlayerPrefs.SetInt(key, 2);
            Assert.IsFalse(Prefs.GetBool(key));
            Assert.AreEqual(0, Prefs.GetAllKeys().Count);
            CloudAccount.SetSignedIn(true);
        }

        [Test]
        public void ObjectsAreDictionariesInTheCloudAndJsonLocally()
        {
            string key = CloudAccount.UniqueKey("object");
            Prefs.SetObject(key, new System.Collections.Generic.Dictionary<string, object> {{"f", 25.5f}, {"t", "text"}, {"i", 16}});
            Assert.AreEqual("{\"f\":25.5,\"t\":\"text\",\"i\":16}", PlayerPrefs.GetString(key));
            Assert.AreEqual(16L, Convert.ToInt64(Prefs.GetObject(key)["i"]));
            CloudAccount.SetSignedIn(false);
            Assert.AreEqual("text", Prefs.GetObject(key)["t"]);
            CloudAccount.SetSignedIn(true);
        }
    }

    public class CloudFileStorage
    {
        [Test]
        public void MissingFilesReadAsNullAndDeleteAnyway()
        {
            string name = CloudAccount.UniqueKey("missing") + ".txt";
            Assert.IsNull(Platform.iOS.CloudFileStorage.ReadText(name));
            Assert.IsNull(Platform.iOS.CloudFileStorage.ReadBytes(name));
            Assert.IsTrue(Platform.iOS.CloudFileStorage.Delete(name));
        }

        [Test]
        [InFreshProcess("the file storage picks its store on its first use in a process, and the container is looked up once")]
        public void FlagsTakenBeforeTheContainerWasFoundKeepFilesLocal()
        {
            Assert.IsFalse(Prefs.IsDocumentStoreAvailable);
            CloudAccount.LookUpContainer();
            Assert.IsTrue(Platform.iOS.CloudBinding.IsDocumentStoreAvailable());
            string name = CloudAccount.UniqueKey("local") + ".txt";
            Assert.IsTrue(Platform.iOS.CloudFileStorage.WriteText(name, "grüße"));
            Assert.AreEqual("grüße", File.ReadAllText(Path.Combine(Application.persistentDataPath, name)));
            Assert.AreEqual("grüße", Platform.iOS.CloudFileStorage.ReadText(name));
            Assert.IsTrue(Platform.iOS.CloudFileStorage.Delete(name));
        }

        [Test]
        [InFreshProcess("the file storage picks its store on its first use in a process")]
        public void WithTheContainerTheFirstWriteHandsTheFileOverAndTheSecondWritesInPlace()
        {
            CloudAccount.LookUpContainer();
            Prefs.Refresh();
            Assert.IsTrue(Prefs.IsDocumentStoreAvailable);
            string name = CloudAccount.UniqueKey("document") + ".txt";
            Assert.IsTrue(Platform.iOS.CloudFileStorage.WriteText(name, "first"));
            Assert.IsFalse(File.Exists(Path.Combine(Application.persistentDataPath, name)));
            Assert.IsTrue(Platform.iOS.CloudBinding.IsFileInCloud(name));
            Assert.IsTrue(Platform.iOS.CloudFileStorage.WriteText(name, "second"));
            Assert.AreEqual("second", Platform.iOS.CloudFileStorage.ReadText(name));
            string container = Platform.iOS.CloudBinding.GetDocumentsDirectory();
            Assert.IsTrue(Array.IndexOf(Platform.iOS.CloudFileStorage.List(), Path.Combine(container, name)) >= 0);
            Assert.IsTrue(Platform.iOS.CloudFileStorage.Delete(name));
        }
    }
}
