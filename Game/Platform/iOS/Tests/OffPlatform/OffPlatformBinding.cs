using KestuTest;
using Assert = KestuTest.Assert;

namespace PlatformOffPlatformTests
{
    // Away from iPhone and tvOS the bindings answer fixed defaults. This host does not even
    // contain the plugin: a native call would fail to resolve.
    public class CloudBinding
    {
        [Test]
        public void OffPlatformTheBindingsAnswerDefaultsWithoutNativeCalls()
        {
            Assert.AreEqual(7, KestuEngine.Application.platform);
            Assert.AreEqual("", Platform.iOS.CloudBinding.GetString("key"));
            Assert.AreEqual(0, Platform.iOS.CloudBinding.GetInt("key"));
            Assert.AreEqual(0f, Platform.iOS.CloudBinding.GetFloat("key"));
            Assert.IsFalse(Platform.iOS.CloudBinding.GetBool("key"));
            Assert.IsFalse(Platform.iOS.CloudBinding.HasKey("key"));
            Assert.AreEqual(0, Platform.iOS.CloudBinding.GetAllKeys().Count);
            Assert.AreEqual(0, Platform.iOS.CloudBinding.GetDictionary("key").Count);
            Assert.AreEqual("", Platform.iOS.CloudBinding.GetUbiquityIdentityToken());
            Assert.IsTrue(Platform.iOS.CloudBinding.IsICloudAvailable());
            Assert.IsFalse(Platform.iOS.CloudBinding.Synchronize());
            Assert.IsFalse(Platform.iOS.CloudBinding.AddFile("name"));
            Platform.iOS.CloudBinding.SetString("value", "key");
            Platform.iOS.CloudBinding.RemoveAll();
            Assert.IsFalse(Platform.iOS.CloudKitBinding.SelectDatabase(true, "iCloud.container"));
            Platform.iOS.CloudKitBinding.SaveRecord("type", "id", "title", "/path");
        }

        [Test]
        public void OffPlatformThePreferencesAreTheLocalOnes()
        {
            Platform.iOS.CloudPrefs.SetInt("off-platform-count", 29);
            Assert.IsFalse(Platform.iOS.CloudPrefs.IsSignedIn);
            Assert.AreEqual(29, Platform.iOS.CloudPrefs.GetInt("off-platform-count"));
            Assert.AreEqual(0, Platform.iOS.CloudPrefs.GetAllKeys().Count);
        }
    }
}
