using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using KestuTest;
using Assert = KestuTest.Assert;

namespace PlatformTests
{
    // The managed binding against the native plugin and the cloud stand-ins of this host.
    public class CloudBinding
    {
        [DllImport("__Internal")] static extern long KestuTestCloudTextsOutstanding();
        [DllImport("__Internal")] static extern long KestuTestCloudTextsFreed();

        [Test]
        public void OnPlatformEveryReturnedTextIsFreedOnce()
        {
            // The host counts the binding's frees from the start of the process.
            long freed = KestuTestCloudTextsFreed();
            long outstanding = KestuTestCloudTextsOutstanding();
            Platform.iOS.CloudBinding.SetString("ü", "binding-freed");
            Platform.iOS.CloudBinding.SetDictionary("{\"a\":1}", "binding-freed-dictionary");
            for (int i = 0; i < 50; i++)
            {
                Assert.AreEqual("ü", Platform.iOS.CloudBinding.GetString("binding-freed"));
                Assert.IsNull(Platform.iOS.CloudBinding.GetString("binding-freed-missing"));
                Assert.AreEqual(1, Platform.iOS.CloudBinding.GetDictionary("binding-freed-dictionary").Count);
                Platform.iOS.CloudBinding.GetAllKeys();
                Platform.iOS.CloudBinding.GetUbiquityIdentityToken();
                Platform.iOS.CloudBinding.GetLocalDocumentsDirectory();
            }
            Assert.IsTrue(KestuTestCloudTextsFreed() - freed >= 250, (KestuTestCloudTextsFreed() - freed).ToString());
            Assert.AreEqual(outstanding, KestuTestCloudTextsOutstanding());
        }

        [Test]
        public void OnPlatformTextsRoundTripAndAMissingKeyIsNull()
        {
            const string text = "Grüße, 雲 ☁ \U0001F600";
            Platform.iOS.CloudBinding.SetString(text, "binding-text");
            Assert.AreEqual(text, Platform.iOS.CloudBinding.GetString("binding-text"));
            Assert.IsTrue(Platform.iOS.CloudBinding.HasKey("binding-text"));
            Assert.IsNull(Platform.iOS.CloudBinding.GetString("binding-missing"));
            Platform.iOS.CloudBinding.RemoveKey("binding-text");
            Assert.IsNull(Platform.iOS.CloudBinding.GetString("binding-text"));
        }

        [Test]
        public void OnPlatformNumbersAndKeysCrossInTheirNativeOrder()
        {
            Platform.iOS.CloudBinding.SetInt(29, "binding-int");
            Platform.iOS.CloudBinding.SetFloat("binding-float", 13.68);
            Platform.iOS.CloudBinding.SetBool(true, "binding-bool");
            Assert.AreEqual(29, Platform.iOS.CloudBinding.GetInt("binding-int"));
            Assert.AreEqual(13.68f, Platform.iOS.CloudBinding.GetFloat("binding-float"));
            Assert.IsTrue(Platform.iOS.CloudBinding.GetBool("binding-bool"));
            List<object> keys = Platform.iOS.CloudBinding.GetAllKeys();
            foreach (string key in new[] {"binding-int", "binding-float", "binding-bool"})
                Assert.IsTrue(keys.Contains(key), key);
        }

        [Test]
        public void OnPlatformDictionariesComeBackAndOtherValuesAreEmpty()
        {
            Platform.iOS.CloudBinding.SetDictionary("{\"score\":16,\"name\":\"ü\"}", "binding-dictionary");
            Dictionary<string, object> read = Platform.iOS.CloudBinding.GetDictionary("binding-dictionary");
            Assert.AreEqual(16L, Convert.ToInt64(read["score"]));
            Assert.AreEqual("ü", read["name"]);
            // The plugin answers "{}" for a value that is no dictionary; a text that is no JSON
            // object would read as null (CloudVendorJson).
            Platform.iOS.CloudBinding.SetString("[1,2]", "binding-list-text");
            Assert.AreEqual(0, Platform.iOS.CloudBinding.GetDictionary("binding-list-text").Count);
        }

        [Test]
        public void OnPlatformIdentityAndSelectDatabaseTakeTheIdentifierFirst()
        {
            Assert.IsTrue(Platform.iOS.CloudBinding.IsICloudAvailable());
            Assert.IsFalse(string.IsNullOrEmpty(Platform.iOS.CloudBinding.GetUbiquityIdentityToken()));
            // The stand-in knows only the default container, so only the identifier arriving as
            // the identifier makes the first call fail and the second succeed.
            Assert.IsFalse(Platform.iOS.CloudKitBinding.SelectDatabase(true, "iCloud.unknown.container"));
            Assert.IsTrue(Platform.iOS.CloudKitBinding.SelectDatabase(false, null));
        }
    }

    public class CloudVendorJson
    {
        [TestCase("[]", "list:0")]
        [TestCase("[\"a\",1,2.5,true,null,{\"k\":\"\\u00fc\"}]", "list:6")]
        [TestCase("{\"a\":{\"b\":[]}}", "object:1")]
        [TestCase("[1,]", "null")]
        [TestCase("{\"a\" 1}", "null")]
        [TestCase("\"open", "null")]
        [TestCase("[1] x", "null")]
        [TestCase("", "null")]
        [TestCase("[\"not an object\"]", "list:1")]
        public void DecodesWellFormedTextAndRejectsTheRest(string text, string expected)
        {
            object value = CloudVendorUtility.Json.Decode(text);
            string shape = value is List<object> ? "list:" + ((List<object>)value).Count
                : value is Dictionary<string, object> ? "object:" + ((Dictionary<string, object>)value).Count : "null";
            Assert.AreEqual(expected, shape, text);
        }

        [Test]
        public void NestingBeyondTheLimitIsRejectedWithoutOverflowingTheStack()
        {
            string within = new string('[', CloudVendorUtility.Json.MaxDepth + 1) + new string(']', CloudVendorUtility.Json.MaxDepth + 1);
            Assert.IsNotNull(CloudVendorUtility.Json.Decode(within));
            string deep = new string('[', 100000) + new string(']', 100000);
            Assert.IsNull(CloudVendorUtility.Json.Decode(deep));
        }

        [Test]
        public void WrittenObjectsReadBack()
        {
            var value = new Dictionary<string, object> {{"f", 25.5f}, {"t", "a\"b\n"}, {"i", 16}, {"l", new List<object> {true, null}}};
            string text = CloudVendorUtility.Json.Encode(value);
            Assert.AreEqual("{\"f\":25.5,\"t\":\"a\\\"b\\n\",\"i\":16,\"l\":[true,null]}", text);
            Dictionary<string, object> back = CloudVendorUtility.Json.DecodeObject(text);
            Assert.AreEqual(25.5, back["f"]);
            Assert.AreEqual("a\"b\n", back["t"]);
            Assert.AreEqual(16L, back["i"]);
        }
    }
}
