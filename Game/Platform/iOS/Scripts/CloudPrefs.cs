using System.Collections.Generic;
using System.IO;
using System.Text;
using KestuEngine;

namespace Platform.iOS
{
    // The player preferences mirrored into the iCloud key-value store: writes go to both (the
    // cloud first), reads come from the cloud while signed in. Nothing here synchronizes.
    public static class CloudPrefs
    {
        // Signed in, read the local preference for keys the cloud lacks.
        public static bool FallBackToLocal;

        static bool documentStoreAvailable;
        static bool signedIn;

        static CloudPrefs()
        {
            CloudManager.ubiquityIdentityDidChangeEvent += Refresh;
            Refresh();
        }

        public static bool IsDocumentStoreAvailable { get { return documentStoreAvailable; } }
        public static bool IsSignedIn { get { return signedIn; } }

        // Both flags hold until the next identity change.
        public static void Refresh()
        {
            documentStoreAvailable = CloudBinding.IsDocumentStoreAvailable();
            signedIn = !string.IsNullOrEmpty(CloudBinding.GetUbiquityIdentityToken());
        }

        public static bool Synchronize() { return CloudBinding.Synchronize(); }

        static bool FromCloud(string key) { return signedIn && (!FallBackToLocal || CloudBinding.HasKey(key)); }

        public static bool HasKey(string key) { return signedIn ? CloudBinding.HasKey(key) : PlayerPrefs.HasKey(key); }

        public static List<object> GetAllKeys() { return signedIn ? CloudBinding.GetAllKeys() : new List<object>(); }

        public static void DeleteKey(string key)
        {
            CloudBinding.RemoveKey(key);
            PlayerPrefs.DeleteKey(key);
        }

        public static void DeleteAll()
        {
            CloudBinding.RemoveAll();
            PlayerPrefs.DeleteAll();
        }

        public static void SetInt(string key, int value)
        {
            CloudBinding.SetInt(value, key);
            PlayerPrefs.SetInt(key, value);
        }

        public static int GetInt(string key) { return FromCloud(key) ? CloudBinding.GetInt(key) : PlayerPrefs.GetInt(key); }

        public static void SetFloat(string key, float value)
        {
            CloudBinding.SetFloat(key, value);
            PlayerPrefs.SetFloat(key, value);
        }

        public static float GetFloat(string key) { return FromCloud(key) ? CloudBinding.GetFloat(key) : PlayerPrefs.GetFloat(key); }

        public static void SetString(string key, string value)
        {
            CloudBinding.SetString(value, key);
            PlayerPrefs.SetString(key, value);
        }

        public static string GetString(string key) { return FromCloud(key) ? CloudBinding.GetString(key) : PlayerPrefs.GetString(key); }

        public static void SetBool(string key, bool value)
        {
            CloudBinding.SetBool(value, key);
            PlayerPrefs.SetInt(key, value ? 1 : 0);
        }

        public static bool GetBool(string key) { return FromCloud(key) ? CloudBinding.GetBool(key) : PlayerPrefs.GetInt(key, 0) == 1; }

        public static void SetObject(string key, object value)
        {
            string json = CloudVendorUtility.Json.Encode(value);
            CloudBinding.SetDictionary(json, key);
            PlayerPrefs.SetString(key, json);
        }

        public static Dictionary<string, object> GetObject(string key)
        {
            return FromCloud(key) ? CloudBinding.GetDictionary(key) : CloudVendorUtility.Json.DecodeObject(PlayerPrefs.GetString(key));
        }
    }

    // Named files in one folder. A name that does not stay inside it is refused with a logged
    // error: false, or null, and nothing touched.
    public class LocalFileStore
    {
        protected readonly string root;

        public LocalFileStore(string root) { this.root = root; }

        protected string PathOf(string name) { return FileNames.PathUnder(root, name); }

        public bool Exists(string name)
        {
            string path = PathOf(name);
            return path != null && File.Exists(path);
        }

        public bool Delete(string name)
        {
            string path = PathOf(name);
            if (path == null)
                return false;
            File.Delete(path);
            return true;
        }

        // Written beside the file and renamed into place, so a failed write keeps the old content.
        public virtual bool WriteBytes(string name, byte[] bytes)
        {
            string path = PathOf(name);
            return path != null && WriteAt(path, bytes);
        }

        public virtual bool WriteText(string name, string text) { return WriteBytes(name, Utf8(text)); }

        public string ReadText(string name)
        {
            string path = PathOf(name);
            return path != null && File.Exists(path) ? File.ReadAllText(path, new UTF8Encoding(false)) : null;
        }

        public byte[] ReadBytes(string name)
        {
            string path = PathOf(name);
            return path != null && File.Exists(path) ? File.ReadAllBytes(path) : null;
        }

        public string[] List() { return Directory.GetFiles(root); }

        protected static byte[] Utf8(string text) { return new UTF8Encoding(false).GetBytes(text); }

        protected static bool WriteAt(string path, byte[] bytes)
        {
            AtomicFile.Write(path, stream => stream.Write(bytes, 0, bytes.Length));
            return true;
        }
    }

    // The application's iCloud container: a new file is made in the persistent data folder and
    // handed to the plugin, which moves it into the container. The name is checked once, before
    // either folder is touched: a name inside one folder is inside the other.
    public class CloudDocumentFileStore : LocalFileStore
    {
        public CloudDocumentFileStore(string root) : base(root) {}

        public override bool WriteBytes(string name, byte[] bytes)
        {
            string path = PathOf(name);
            if (path == null)
                return false;
            if (File.Exists(path))
                return WriteAt(path, bytes);
            WriteAt(Path.Combine(Application.persistentDataPath, name), bytes);
            return CloudBinding.AddFile(name);
        }

        public override bool WriteText(string name, string text) { return WriteBytes(name, Utf8(text)); }
    }

    // Named files kept in iCloud when the document store was available at first use, otherwise
    // in the persistent data folder, for the rest of the process.
    public static class CloudFileStorage
    {
        static readonly LocalFileStore store = CloudPrefs.IsDocumentStoreAvailable
            ? new CloudDocumentFileStore(CloudBinding.GetDocumentsDirectory())
            : new LocalFileStore(Application.persistentDataPath);

        static CloudFileStorage() {}

        public static bool Exists(string name) { return store.Exists(name); }
        public static bool Delete(string name) { return store.Delete(name); }
        public static bool WriteBytes(string name, byte[] bytes) { return store.WriteBytes(name, bytes); }
        public static bool WriteText(string name, string text) { return store.WriteText(name, text); }
        public static string ReadText(string name) { return store.ReadText(name); }
        public static byte[] ReadBytes(string name) { return store.ReadBytes(name); }
        public static string[] List() { return store.List(); }
    }
}
