using System;
using System.Collections.Generic;
using System.Globalization;
using KestuEngine;

namespace Platform.iOS
{
    // Takes the native cloud plugin's messages (sent to the object "iCloudManager") and raises
    // them as static events, so subscribers need no receiver instance.
    public class CloudManager : CloudVendorUtility.Manager
    {
        // The object name the plugin addresses: a different name silently drops every message.
        public const string ObjectName = "iCloudManager";

        public static event Action<List<object>> keyValueStoreDidChangeEvent;
        public static event Action<int> keyValueStoreChangeReasonEvent;
        public static event Action ubiquityIdentityDidChangeEvent;
        public static event Action<List<CloudDocumentInfo>> documentStoreUpdatedEvent;
        public static event Action<string> cloudKitSaveRecordFailedEvent;
        public static event Action cloudKitSaveRecordSucceededEvent;
        public static event Action<string> cloudKitFetchRecordFailedEvent;
        public static event Action<Dictionary<string, object>> cloudKitFetchRecordSucceededEvent;
        public static event Action<string> cloudKitUpdateRecordFailedEvent;
        public static event Action cloudKitUpdateRecordSucceededEvent;
        public static event Action<string> cloudKitDeleteRecordFailedEvent;
        public static event Action cloudKitDeleteRecordSucceededEvent;

        // The first use of the class makes sure a receiver exists.
        static CloudManager()
        {
            CloudVendorUtility.Manager.EnsureExists<CloudManager>();
        }

        protected override string ReceiverName { get { return ObjectName; } }

        void keyValueStoreDidChange(string json)
        {
            if (keyValueStoreDidChangeEvent == null)
                return;
            keyValueStoreDidChangeEvent(CloudVendorUtility.Json.DecodeList(json));
        }

        void keyValueStoreChangeReason(string text)
        {
            if (keyValueStoreChangeReasonEvent == null)
                return;
            int reason;
            if (int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out reason))
                keyValueStoreChangeReasonEvent(reason);
        }

        void ubiquityIdentityDidChange(string ignored) { CloudVendorUtility.Events.Raise(ubiquityIdentityDidChangeEvent); }

        void documentStoreUpdated(string json)
        {
            if (documentStoreUpdatedEvent == null)
                return;
            documentStoreUpdatedEvent(CloudDocumentInfo.FromJson(json));
        }

        void cloudKitSaveRecordFailed(string error) { CloudVendorUtility.Events.Raise(cloudKitSaveRecordFailedEvent, error); }
        void cloudKitSaveRecordSucceeded(string ignored) { CloudVendorUtility.Events.Raise(cloudKitSaveRecordSucceededEvent); }
        void cloudKitFetchRecordFailed(string error) { CloudVendorUtility.Events.Raise(cloudKitFetchRecordFailedEvent, error); }

        void cloudKitFetchRecordSucceeded(string json)
        {
            CloudVendorUtility.Events.Raise(cloudKitFetchRecordSucceededEvent, CloudVendorUtility.Json.DecodeObject(json));
        }

        void cloudKitUpdateRecordFailed(string error) { CloudVendorUtility.Events.Raise(cloudKitUpdateRecordFailedEvent, error); }
        void cloudKitUpdateRecordSucceeded(string ignored) { CloudVendorUtility.Events.Raise(cloudKitUpdateRecordSucceededEvent); }
        void cloudKitDeleteRecordFailed(string error) { CloudVendorUtility.Events.Raise(cloudKitDeleteRecordFailedEvent, error); }
        void cloudKitDeleteRecordSucceeded(string ignored) { CloudVendorUtility.Events.Raise(cloudKitDeleteRecordSucceededEvent); }
    }

    // One iCloud document as the plugin lists it.
    public class CloudDocumentInfo
    {
        static readonly DateTime Epoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);

        public string filename;
        public bool isDownloaded;
        public DateTime contentChangedDate;
        public string downloadStatus;
        public string path;

        public CloudDocumentInfo(Dictionary<string, object> fields)
        {
            object value;
            if (fields.TryGetValue("filename", out value))
                filename = Text(value);
            if (fields.TryGetValue("isDownloaded", out value))
                isDownloaded = bool.Parse(Text(value));
            if (fields.TryGetValue("contentChangedDate", out value))
                contentChangedDate = DateFromSeconds(Text(value), contentChangedDate);
            if (fields.TryGetValue("downloadStatus", out value))
                downloadStatus = Text(value);
            if (fields.TryGetValue("path", out value))
                path = Text(value);
        }

        // A text that is no JSON array fails with a null reference, as a non-object element fails
        // its cast: the handler ends and the engine logs it.
        public static List<CloudDocumentInfo> FromJson(string json)
        {
            List<object> items = CloudVendorUtility.Json.DecodeList(json);
            var documents = new List<CloudDocumentInfo>(items.Count);
            foreach (object item in items)
                documents.Add(new CloudDocumentInfo((Dictionary<string, object>)item));
            return documents;
        }

        // The value comes from the cloud: one that is not finite or lies outside the date range
        // keeps the default instead of throwing away the whole list.
        static DateTime DateFromSeconds(string text, DateTime fallback)
        {
            double seconds;
            if (text == null || !double.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out seconds))
                return fallback;
            if (double.IsNaN(seconds) || double.IsInfinity(seconds))
                return fallback;
            double ticks = Math.Round(seconds * TimeSpan.TicksPerSecond);
            if (ticks > DateTime.MaxValue.Ticks - Epoch.Ticks || ticks < DateTime.MinValue.Ticks - Epoch.Ticks)
                return fallback;
            return Epoch.AddTicks((long)ticks);
        }

        static string Text(object value)
        {
            if (value == null)
                return null;
            if (value is bool)
                return (bool)value ? "true" : "false";
            return Convert.ToString(value, CultureInfo.InvariantCulture);
        }

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "{0} (downloaded: {1}, changed: {2:yyyy-MM-dd HH:mm:ss.fff} UTC)",
                filename, isDownloaded, contentChangedDate);
        }
    }
}
