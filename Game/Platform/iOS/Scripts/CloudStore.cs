using System;
using System.Collections.Generic;
using KestuEngine;

namespace Platform.iOS
{
    // The iCloud key-value store: one string entry per record, its key the record's key.
    [CreateAssetMenu(menuName = "Platform/iOS/CloudStore")]
    public class CloudStore : CloudStoreBase
    {
        // Puts the plugin's receiver on the platform-services object.
        [SerializeField] bool addCloudManager;

        [NonSerialized] bool initialized;
        // The malformed text last reported for each key.
        [NonSerialized] Dictionary<string, string> reported;

        public override bool IsAvailable { get { return CloudBinding.IsICloudAvailable(); } }

        protected override bool TryInitialize(out string error)
        {
            if (!initialized)
            {
                if (addCloudManager)
                    PlatformServices.Instance.gameObject.AddComponent<CloudManager>();
                initialized = true;
            }
            CloudBinding.Synchronize();
            error = null;
            return true;
        }

        protected override bool TryLoad(ISaveable record, out string error)
        {
            CloudBinding.Synchronize();
            string key = record.Key;
            if (CloudBinding.HasKey(key))
            {
                string text = CloudBinding.GetString(key);
                try
                {
                    record.Apply(text);
                }
                catch (ArgumentException e)
                {
                    LeaveOut(key, text, e);
                }
            }
            error = null;
            return true;
        }

        // An entry that does not read as a record (another device's damaged write) counts as
        // absent, so the merge pushes the local record over it, instead of failing every sync
        // while it stays. It is reported once for as long as it stays the same.
        void LeaveOut(string key, string text, ArgumentException e)
        {
            if (reported == null)
                reported = new Dictionary<string, string>();
            string last;
            if (reported.TryGetValue(key, out last) && last == text)
                return;
            reported[key] = text;
            Debug.LogWarningFormat("The cloud entry {0} is not a readable record; it is left out of the merge: {1}", key, e.Message);
        }

        protected override bool TrySave(ISaveable record, out string error)
        {
            CloudBinding.SetString(record.Data(), record.Key);
            CloudBinding.Synchronize();
            error = null;
            return true;
        }
    }
}
