using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuTest;
using Assert = KestuTest.Assert;
using Receiver = Platform.iOS.CloudManager;

namespace PlatformTests
{
    // A subscriber that is an engine object, so the kit can see it destroyed.
    public class CloudSubscriber : MonoBehaviour
    {
        public int Calls;
        public void Count() { Calls++; }
    }

    // The plugin's messages through the real queue and the player loop to the game's receiver.
    public class CloudManager
    {
        [DllImport("__Internal")]
        static extern void QueuePluginMessage(byte[] objectName, byte[] methodName, byte[] message);

        static void Deliver(string method, string text)
        {
            QueuePluginMessage(CloudAccount.Utf8(Receiver.ObjectName), CloudAccount.Utf8(method), CloudAccount.Utf8(text));
            Engine.StepFrames(1);
        }

        readonly List<string> raised = new List<string>();

        static void AssertLogged(string part)
        {
            foreach (LogEntry entry in Log.Drain())
                if (entry.message.Contains(part))
                    return;
            Assert.Fail("no log entry holds \"" + part + "\"");
        }

        [Test]
        [InFreshProcess("the receiver's class makes the receiver on its first use in a process")]
        public void MessagesBeforeAReceiverAreDroppedAndTheFirstSubscriptionMakesOne()
        {
            Log.TakeConsole();
            Deliver("keyValueStoreChangeReason", "2");
            Assert.AreEqual("SendMessage: object iCloudManager not found!\n", Log.TakeConsole());
            Action<int> reason = value => raised.Add("reason:" + value);
            Receiver.keyValueStoreChangeReasonEvent += reason;
            Receiver receiver = KestuEngine.Object.FindObjectOfType<Receiver>();
            Assert.IsNotNull(receiver);
            Assert.AreEqual("iCloudManager", receiver.gameObject.name);
            Assert.AreEqual(CloudVendorUtility.Manager.RootName, receiver.transform.parent.name);
            Deliver("keyValueStoreChangeReason", "2");
            Assert.AreEqual("", Log.TakeConsole());
            Assert.AreEqual("reason:2", string.Join(";", raised));
            Receiver.keyValueStoreChangeReasonEvent -= reason;
        }

        [TestCase("2", "reason:2")]
        [TestCase("x", "")]
        public void ChangeReasonsRaiseOnlyIntegers(string text, string expected)
        {
            Action<int> reason = value => raised.Add("reason:" + value);
            Receiver.keyValueStoreChangeReasonEvent += reason;
            Deliver("keyValueStoreChangeReason", text);
            Receiver.keyValueStoreChangeReasonEvent -= reason;
            Assert.AreEqual(expected, string.Join(";", raised));
        }

        [Test]
        public void DocumentListsAreParsedOnlyForSubscribers()
        {
            Action<List<Platform.iOS.CloudDocumentInfo>> documents = list => raised.Add("documents:" + list.Count);
            Receiver.documentStoreUpdatedEvent += documents;
            Deliver("documentStoreUpdated", "[]");
            Receiver.documentStoreUpdatedEvent -= documents;
            int parsed = CloudVendorUtility.Json.DecodeCount;
            Deliver("documentStoreUpdated", "[]");
            Assert.AreEqual(parsed, CloudVendorUtility.Json.DecodeCount);
            Assert.AreEqual("documents:0", string.Join(";", raised));
        }

        // Dates come from the cloud: values outside the date range keep the default.
        [TestCase("0", "1970-01-01 00:00:00.000")]
        [TestCase("86400.5", "1970-01-02 00:00:00.500")]
        [TestCase("\"86400.5\"", "1970-01-02 00:00:00.500")]
        [TestCase("1e300", "0001-01-01 00:00:00.000")]
        [TestCase("\"NaN\"", "0001-01-01 00:00:00.000")]
        [TestCase("-1e300", "0001-01-01 00:00:00.000")]
        public void DocumentDatesAreSecondsSince1970(string seconds, string expected)
        {
            Action<List<Platform.iOS.CloudDocumentInfo>> documents = list =>
            {
                foreach (Platform.iOS.CloudDocumentInfo document in list)
                    raised.Add(document.filename + "|" + document.isDownloaded + "|" +
                        document.contentChangedDate.ToString("yyyy-MM-dd HH:mm:ss.fff") + "|" + document.contentChangedDate.Kind);
            };
            Receiver.documentStoreUpdatedEvent += documents;
            Deliver("documentStoreUpdated", "[{\"filename\":\"a.txt\",\"isDownloaded\":\"TRUE\",\"contentChangedDate\":" + seconds + "}]");
            Receiver.documentStoreUpdatedEvent -= documents;
            string kind = expected.StartsWith("0001") ? "Unspecified" : "Utc";
            Assert.AreEqual("a.txt|True|" + expected + "|" + kind, string.Join(";", raised));
        }

        [Test]
        public void SuccessesIgnoreTheirTextAndFailuresPassItOn()
        {
            Action saved = () => raised.Add("saved");
            Action<string> failed = error => raised.Add("failed:" + error);
            Action<Dictionary<string, object>> fetched = record => raised.Add("fetched:" + record["title"]);
            Receiver.cloudKitSaveRecordSucceededEvent += saved;
            Receiver.cloudKitDeleteRecordFailedEvent += failed;
            Receiver.cloudKitFetchRecordSucceededEvent += fetched;
            Deliver("cloudKitSaveRecordSucceeded", "anything at all");
            Deliver("cloudKitDeleteRecordFailed", "no such record");
            Deliver("cloudKitFetchRecordSucceeded", "{\"recordId\":\"7\",\"title\":\"slot\"}");
            Receiver.cloudKitSaveRecordSucceededEvent -= saved;
            Receiver.cloudKitDeleteRecordFailedEvent -= failed;
            Receiver.cloudKitFetchRecordSucceededEvent -= fetched;
            Assert.AreEqual("saved;failed:no such record;fetched:slot", string.Join(";", raised));
        }

        [Test]
        public void ADestroyedSubscriberIsSkippedWithALogLineAndStaysSubscribed()
        {
            var holder = new GameObject("Subscriber");
            var subscriber = holder.AddComponent<CloudSubscriber>();
            Receiver.ubiquityIdentityDidChangeEvent += subscriber.Count;
            Deliver("ubiquityIdentityDidChange", "");
            Assert.AreEqual(1, subscriber.Calls);
            KestuEngine.Object.DestroyImmediate(holder);
            Action after = () => raised.Add("after");
            Receiver.ubiquityIdentityDidChangeEvent += after;
            Log.Drain();
            Deliver("ubiquityIdentityDidChange", "");
            Assert.LogContains("Skipping the event handler Count: its object was destroyed");
            Deliver("ubiquityIdentityDidChange", "");
            Assert.LogContains("Skipping the event handler Count: its object was destroyed");
            Assert.AreEqual(1, subscriber.Calls);
            Assert.AreEqual("after;after", string.Join(";", raised));
            Receiver.ubiquityIdentityDidChangeEvent -= subscriber.Count;
            Receiver.ubiquityIdentityDidChangeEvent -= after;
        }

        [Test]
        public void AThrowingSubscriberStopsTheRestAndTheEngineLogsIt()
        {
            Action throws = () => { throw new InvalidOperationException("subscriber broke"); };
            Action later = () => raised.Add("later");
            Receiver.cloudKitUpdateRecordSucceededEvent += throws;
            Receiver.cloudKitUpdateRecordSucceededEvent += later;
            Log.Drain();
            Deliver("cloudKitUpdateRecordSucceeded", "");
            Receiver.cloudKitUpdateRecordSucceededEvent -= throws;
            Receiver.cloudKitUpdateRecordSucceededEvent -= later;
            Assert.AreEqual("", string.Join(";", raised));
            AssertLogged("InvalidOperationException: subscriber broke");
        }

        [Test]
        public void ADocumentListThatIsNoArrayFailsAndTheEngineLogsIt()
        {
            Action<List<Platform.iOS.CloudDocumentInfo>> documents = list => raised.Add("documents");
            Receiver.documentStoreUpdatedEvent += documents;
            Log.Drain();
            Deliver("documentStoreUpdated", "{\"not\":\"a list\"}");
            Receiver.documentStoreUpdatedEvent -= documents;
            Assert.AreEqual("", string.Join(";", raised));
            AssertLogged("NullReferenceException");
        }
    }
}
