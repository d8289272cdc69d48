using KestuEngine;

namespace PlatformPluginTests
{
    // The scripts' side of the cloud plugin, as the game's receiver takes its messages: one
    // method per message name, the text as the argument. Records what arrived.
    public class CloudMessageReceiver : MonoBehaviour
    {
        static string log = "";

        public static string TakeLog() { string taken = log; log = ""; return taken; }

        void keyValueStoreDidChange(string keys) { log += "keyValueStoreDidChange(" + keys + ");"; }
        void keyValueStoreChangeReason(string reason) { log += "keyValueStoreChangeReason(" + reason + ");"; }
        void ubiquityIdentityDidChange(string description) { log += "ubiquityIdentityDidChange(" + description + ");"; }
        void cloudKitSaveRecordSucceeded(string text) { log += "cloudKitSaveRecordSucceeded(" + text + ");"; }
        void cloudKitSaveRecordFailed(string error) { log += "cloudKitSaveRecordFailed(" + error + ");"; }
    }
}
