using System;
using System.IO;
using KestuEngine;

namespace Platform
{
    // Turns the three try steps of a store into exactly one callback each, and every exception,
    // the callbacks' own included, into a failure: a store never raises at its caller while the
    // failure action behaves.
    public abstract class CloudStoreBase : ScriptableObject, ICloudStore
    {
        public const string InitializeOperation = "Initialize";
        public const string LoadOperation = "Load";
        public const string SaveOperation = "Save";

        public string Name { get { return GetType().Name; } }

        public abstract bool IsAvailable { get; }

        protected abstract bool TryInitialize(out string error);

        public virtual void Initialize(Action success, Action<string> failure)
        {
            string error = null;
            try
            {
                if (TryInitialize(out error))
                    OnInitialized(success, failure);
                else
                    failure(error);
            }
            catch (Exception e)
            {
                HandleException(InitializeOperation, e, success, failure);
            }
        }

        protected virtual void OnInitialized(Action success, Action<string> failure) { success(); }

        protected abstract bool TryLoad(ISaveable record, out string error);

        public virtual void Load(ISaveable record, Action success, Action<string> failure)
        {
            string error = null;
            try
            {
                if (TryLoad(record, out error))
                    OnLoaded(record, success, failure);
                else
                    failure(error);
            }
            catch (Exception e)
            {
                HandleException(LoadOperation, e, success, failure);
            }
        }

        protected virtual void OnLoaded(ISaveable record, Action success, Action<string> failure) { success(); }

        protected abstract bool TrySave(ISaveable record, out string error);

        public virtual void Save(ISaveable record, Action success, Action<string> failure)
        {
            string error = null;
            try
            {
                if (TrySave(record, out error))
                    OnSaved(record, success, failure);
                else
                    failure(error);
            }
            catch (Exception e)
            {
                HandleException(SaveOperation, e, success, failure);
            }
        }

        protected virtual void OnSaved(ISaveable record, Action success, Action<string> failure) { success(); }

        protected virtual void HandleException(string operation, Exception exception, Action success, Action<string> failure)
        {
            if (IsIgnorable(exception))
                success();
            else
                failure(FormatError(operation, exception));
        }

        protected virtual bool IsIgnorable(Exception exception) { return false; }

        protected void EnsureAvailable()
        {
            if (!IsAvailable)
                throw new Exception("The cloud store is not available");
        }

        public static string FormatError(string operation, Exception exception)
        {
            return string.Format("{0} failed with {1}: {2}", operation, exception.GetType().Name, exception.Message);
        }
    }
}

namespace Platform.Native
{
    // A folder on the device standing in for the cloud; its files go through the configured file
    // manager, named by the folder and the record's key under the manager's root. A key that does
    // not stay inside the folder fails the operation, with the refusal logged.
    [CreateAssetMenu(menuName = "Platform/Native/CloudStoreLocal")]
    public class CloudStoreLocal : CloudStoreBase
    {
        [SerializeField] string folderName = "Cloud";
        [SerializeField] bool unavailable;

        [NonSerialized] string root;
        [NonSerialized] string folder;

        public override bool IsAvailable { get { return !unavailable; } }

        protected override bool TryInitialize(out string error)
        {
            root = Path.Combine(Application.persistentDataPath, folderName);
            folder = folderName;
            Directory.CreateDirectory(root);
            EnsureAvailable();
            error = null;
            return true;
        }

        protected override bool TryLoad(ISaveable record, out string error)
        {
            EnsureAvailable();
            string name = NameOf(record, out error);
            if (name == null)
                return false;
            IFileManager files = PlatformServices.FileManager;
            if (files.Exists(name))
            {
                string text = files.Read(name);
                if (text != null)
                    record.Apply(text);
            }
            return true;
        }

        protected override bool TrySave(ISaveable record, out string error)
        {
            EnsureAvailable();
            string name = NameOf(record, out error);
            if (name == null)
                return false;
            PlatformServices.FileManager.Write(name, record.Data());
            return true;
        }

        // Before TryInitialize the folder is null and the join raises the argument error.
        string NameOf(ISaveable record, out string error)
        {
            string key = record.Key;
            string name = FileNames.Accepts(key) ? Path.Combine(folder, key) : null;
            if (name != null && FileNames.Accepts(name))
            {
                error = null;
                return name;
            }
            error = "The key \"" + key + "\" is not a file name inside the folder " + folderName;
            return null;
        }
    }
}

namespace Platform.Null
{
    // Accepts everything and keeps nothing.
    [CreateAssetMenu(menuName = "Platform/Null/CloudStore")]
    public class CloudStore : CloudStoreBase
    {
        public override bool IsAvailable { get { return true; } }

        protected override bool TryInitialize(out string error)
        {
            error = null;
            return true;
        }

        protected override bool TryLoad(ISaveable record, out string error)
        {
            error = null;
            return true;
        }

        protected override bool TrySave(ISaveable record, out string error)
        {
            error = null;
            return true;
        }
    }
}

namespace Platform.Decorator
{
    [CreateAssetMenu(menuName = "Platform/Decorator/CloudStore")]
    public class CloudStore : Decorator<ICloudStore>, ICloudStore
    {
        [SerializeField] CloudStoreReference inner;

        protected override Reference<ICloudStore> Inner { get { return inner; } }

        public bool IsAvailable { get { return inner.Value.IsAvailable; } }

        public void Initialize(Action success, Action<string> failure)
        {
            LogMessage(CloudStoreBase.InitializeOperation);
            inner.Value.Initialize(Succeeded(CloudStoreBase.InitializeOperation, null, success), Failed(CloudStoreBase.InitializeOperation, failure));
        }

        public void Load(ISaveable record, Action success, Action<string> failure)
        {
            LogFormat("Load {0}", record.Key);
            inner.Value.Load(record, Succeeded(CloudStoreBase.LoadOperation, record, success), Failed(CloudStoreBase.LoadOperation, failure));
        }

        public void Save(ISaveable record, Action success, Action<string> failure)
        {
            LogFormat("Save {0}", record.Key);
            LogData(record);
            inner.Value.Save(record, Succeeded(CloudStoreBase.SaveOperation, null, success), Failed(CloudStoreBase.SaveOperation, failure));
        }

        // The loaded record's data is logged after the outcome, before the caller hears of it.
        Action Succeeded(string operation, ISaveable loaded, Action success)
        {
            return () =>
            {
                LogFormat("{0} succeeded", operation);
                if (loaded != null)
                    LogData(loaded);
                success();
            };
        }

        Action<string> Failed(string operation, Action<string> failure)
        {
            return error =>
            {
                LogErrorFormat("{0} failed: {1}", operation, error);
                failure(error);
            };
        }

        void LogData(ISaveable record)
        {
            if (logContents)
                LogFormat("Data {0}", record.Data());
        }
    }
}
