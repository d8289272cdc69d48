using System.Collections.Generic;
using KestuEngine;

namespace Platform.iOS
{
    // Logs every cloud event while enabled: a sample of how scripts listen to the plugin.
    public class CloudEventListener : MonoBehaviour
    {
        void OnEnable()
        {
            CloudManager.keyValueStoreDidChangeEvent += KeyValueStoreDidChange;
            CloudManager.keyValueStoreChangeReasonEvent += KeyValueStoreChangeReason;
            CloudManager.ubiquityIdentityDidChangeEvent += UbiquityIdentityDidChange;
            CloudManager.documentStoreUpdatedEvent += DocumentStoreUpdated;
            CloudManager.cloudKitSaveRecordFailedEvent += SaveRecordFailed;
            CloudManager.cloudKitSaveRecordSucceededEvent += SaveRecordSucceeded;
            CloudManager.cloudKitFetchRecordFailedEvent += FetchRecordFailed;
            CloudManager.cloudKitFetchRecordSucceededEvent += FetchRecordSucceeded;
            CloudManager.cloudKitUpdateRecordFailedEvent += UpdateRecordFailed;
            CloudManager.cloudKitUpdateRecordSucceededEvent += UpdateRecordSucceeded;
            CloudManager.cloudKitDeleteRecordFailedEvent += DeleteRecordFailed;
            CloudManager.cloudKitDeleteRecordSucceededEvent += DeleteRecordSucceeded;
        }

        void OnDisable()
        {
            CloudManager.keyValueStoreDidChangeEvent -= KeyValueStoreDidChange;
            CloudManager.keyValueStoreChangeReasonEvent -= KeyValueStoreChangeReason;
            CloudManager.ubiquityIdentityDidChangeEvent -= UbiquityIdentityDidChange;
            CloudManager.documentStoreUpdatedEvent -= DocumentStoreUpdated;
            CloudManager.cloudKitSaveRecordFailedEvent -= SaveRecordFailed;
            CloudManager.cloudKitSaveRecordSucceededEvent -= SaveRecordSucceeded;
            CloudManager.cloudKitFetchRecordFailedEvent -= FetchRecordFailed;
            CloudManager.cloudKitFetchRecordSucceededEvent -= FetchRecordSucceeded;
            CloudManager.cloudKitUpdateRecordFailedEvent -= UpdateRecordFailed;
            CloudManager.cloudKitUpdateRecordSucceededEvent -= UpdateRecordSucceeded;
            CloudManager.cloudKitDeleteRecordFailedEvent -= DeleteRecordFailed;
            CloudManager.cloudKitDeleteRecordSucceededEvent -= DeleteRecordSucceeded;
        }

        void KeyValueStoreDidChange(List<object> keys)
        {
            Debug.Log("iCloud key-value store changed:");
            if (keys != null)
                foreach (object key in keys)
                    Debug.Log("  " + key);
        }

        void KeyValueStoreChangeReason(int reason) { Debug.Log("iCloud key-value store change reason: " + reason); }
        void UbiquityIdentityDidChange() { Debug.Log("iCloud identity changed"); }

        void DocumentStoreUpdated(List<CloudDocumentInfo> documents)
        {
            foreach (CloudDocumentInfo document in documents)
                Debug.Log(document.ToString());
        }

        void SaveRecordFailed(string error) { Debug.Log("CloudKit save failed: " + error); }
        void SaveRecordSucceeded() { Debug.Log("CloudKit save succeeded"); }
        void FetchRecordFailed(string error) { Debug.Log("CloudKit fetch failed: " + error); }
        void FetchRecordSucceeded(Dictionary<string, object> record) { Debug.Log("CloudKit fetched: " + CloudVendorUtility.Printer.Describe(record)); }
        void UpdateRecordFailed(string error) { Debug.Log("CloudKit update failed: " + error); }
        void UpdateRecordSucceeded() { Debug.Log("CloudKit update succeeded"); }
        void DeleteRecordFailed(string error) { Debug.Log("CloudKit delete failed: " + error); }
        void DeleteRecordSucceeded() { Debug.Log("CloudKit delete succeeded"); }
    }
}
