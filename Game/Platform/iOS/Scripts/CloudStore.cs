using System;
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
                record.Apply(CloudBinding.GetString(key));
            error = null;
            return true;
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
