using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using KestuEngine;

namespace Platform.iOS
{
    // Texts across the plugin boundary: arguments go as NUL-terminated UTF-8 copies, results come
    // back as malloc'd UTF-8 that is decoded leniently (bad bytes must not turn a value into null)
    // and freed here exactly once, by the free the process links (the one paired with the
    // plugin's malloc, also under a sanitizer).
    static class NativeText
    {
        [DllImport("__Internal", EntryPoint = "free")]
        static extern void Free(IntPtr memory);

        public static byte[] Utf8(string text)
        {
            if (text == null)
                return null;
            int length = Encoding.UTF8.GetByteCount(text);
            var bytes = new byte[length + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        public static string Take(IntPtr native)
        {
            if (native == IntPtr.Zero)
                return null;
            try
            {
                int length = 0;
                while (Marshal.ReadByte(native, length) != 0)
                    length++;
                var bytes = new byte[length];
                Marshal.Copy(native, bytes, 0, length);
                return Encoding.UTF8.GetString(bytes);
            }
            finally
            {
                Free(native);
            }
        }

        // iPhone and tvOS run the plugin; everywhere else the bindings answer fixed defaults.
        public static bool OnDevice
        {
            get
            {
                int platform = (int)Application.platform;
                return platform == 8 || platform == 31;
            }
        }
    }

    // The key-value store, identity and documents half of the native cloud plugin.
    public static class CloudBinding
    {
        const string Plugin = "__Internal";

        [DllImport(Plugin)] static extern IntPtr CloudGetUbiquityIdentityToken();
        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)] static extern bool CloudWasEnabledLastLaunch();
        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)] static extern bool CloudKvsSynchronize();
        [DllImport(Plugin)] static extern void CloudKvsRemoveKey(byte[] key);
        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)] static extern bool CloudKvsHasKey(byte[] key);
        [DllImport(Plugin)] static extern IntPtr CloudKvsGetString(byte[] key);
        [DllImport(Plugin)] static extern IntPtr CloudKvsGetAllKeysJson();
        [DllImport(Plugin)] static extern void CloudKvsRemoveAll();
        [DllImport(Plugin)] static extern void CloudKvsSetString(byte[] value, byte[] key);
        [DllImport(Plugin)] static extern IntPtr CloudKvsGetDictionaryJson(byte[] key);
        [DllImport(Plugin)] static extern void CloudKvsSetDictionaryJson(byte[] json, byte[] key);
        [DllImport(Plugin)] static extern float CloudKvsGetFloat(byte[] key);
        [DllImport(Plugin)] static extern void CloudKvsSetFloat(byte[] key, double value);
        [DllImport(Plugin)] static extern int CloudKvsGetInt(byte[] key);
        [DllImport(Plugin)] static extern void CloudKvsSetInt(int value, byte[] key);
        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)] static extern bool CloudKvsGetBool(byte[] key);
        [DllImport(Plugin)] static extern void CloudKvsSetBool([MarshalAs(UnmanagedType.I1)] bool value, byte[] key);
        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)] static extern bool CloudIsDocumentStoreAvailable();
        [DllImport(Plugin)] static extern IntPtr CloudGetDocumentsDirectory();
        [DllImport(Plugin)] static extern IntPtr CloudGetContainerPath(byte[] containerIdentifier);
        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)] static extern bool CloudIsFileInCloud(byte[] name);
        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)] static extern bool CloudIsFileDownloaded(byte[] name);
        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)] static extern bool CloudAddFile(byte[] name);
        [DllImport(Plugin)] static extern void CloudEvictFile(byte[] name);
        [DllImport(Plugin)] static extern IntPtr CloudGetLocalDocumentsDirectory();

        // Null when signed out; the empty text off the device.
        public static string GetUbiquityIdentityToken()
        {
            return NativeText.OnDevice ? NativeText.Take(CloudGetUbiquityIdentityToken()) : "";
        }

        public static bool IsICloudAvailable() { return GetUbiquityIdentityToken() != null; }

        public static bool WasEnabledLastLaunch() { return NativeText.OnDevice && CloudWasEnabledLastLaunch(); }

        public static bool Synchronize() { return NativeText.OnDevice && CloudKvsSynchronize(); }

        public static void RemoveKey(string key)
        {
            if (NativeText.OnDevice)
                CloudKvsRemoveKey(NativeText.Utf8(key));
        }

        public static bool HasKey(string key) { return NativeText.OnDevice && CloudKvsHasKey(NativeText.Utf8(key)); }

        // Null when the store lacks the key.
        public static string GetString(string key)
        {
            return NativeText.OnDevice ? NativeText.Take(CloudKvsGetString(NativeText.Utf8(key))) : "";
        }

        // Null when the plugin's text is no JSON array.
        public static List<object> GetAllKeys()
        {
            if (!NativeText.OnDevice)
                return new List<object>();
            return CloudVendorUtility.Json.DecodeList(NativeText.Take(CloudKvsGetAllKeysJson()));
        }

        public static void RemoveAll()
        {
            if (NativeText.OnDevice)
                CloudKvsRemoveAll();
        }

        public static void SetString(string value, string key)
        {
            if (NativeText.OnDevice)
                CloudKvsSetString(NativeText.Utf8(value), NativeText.Utf8(key));
        }

        // Null when the plugin's text is no JSON object.
        public static Dictionary<string, object> GetDictionary(string key)
        {
            if (!NativeText.OnDevice)
                return new Dictionary<string, object>();
            return CloudVendorUtility.Json.DecodeObject(NativeText.Take(CloudKvsGetDictionaryJson(NativeText.Utf8(key))));
        }

        public static void SetDictionary(string json, string key)
        {
            if (NativeText.OnDevice)
                CloudKvsSetDictionaryJson(NativeText.Utf8(json), NativeText.Utf8(key));
        }

        public static float GetFloat(string key) { return NativeText.OnDevice ? CloudKvsGetFloat(NativeText.Utf8(key)) : 0f; }

        public static void SetFloat(string key, double value)
        {
            if (NativeText.OnDevice)
                CloudKvsSetFloat(NativeText.Utf8(key), value);
        }

        public static int GetInt(string key) { return NativeText.OnDevice ? CloudKvsGetInt(NativeText.Utf8(key)) : 0; }

        public static void SetInt(int value, string key)
        {
            if (NativeText.OnDevice)
                CloudKvsSetInt(value, NativeText.Utf8(key));
        }

        public static bool GetBool(string key) { return NativeText.OnDevice && CloudKvsGetBool(NativeText.Utf8(key)); }

        public static void SetBool(bool value, string key)
        {
            if (NativeText.OnDevice)
                CloudKvsSetBool(value, NativeText.Utf8(key));
        }

        public static bool IsDocumentStoreAvailable() { return NativeText.OnDevice && CloudIsDocumentStoreAvailable(); }

        public static string GetDocumentsDirectory()
        {
            return NativeText.OnDevice ? NativeText.Take(CloudGetDocumentsDirectory()) : "";
        }

        public static string GetContainerPath(string containerIdentifier)
        {
            return NativeText.OnDevice ? NativeText.Take(CloudGetContainerPath(NativeText.Utf8(containerIdentifier))) : "";
        }

        public static bool IsFileInCloud(string name) { return NativeText.OnDevice && CloudIsFileInCloud(NativeText.Utf8(name)); }

        public static bool IsFileDownloaded(string name) { return NativeText.OnDevice && CloudIsFileDownloaded(NativeText.Utf8(name)); }

        public static bool AddFile(string name) { return NativeText.OnDevice && CloudAddFile(NativeText.Utf8(name)); }

        public static void EvictFile(string name)
        {
            if (NativeText.OnDevice)
                CloudEvictFile(NativeText.Utf8(name));
        }

        public static string GetLocalDocumentsDirectory()
        {
            return NativeText.OnDevice ? NativeText.Take(CloudGetLocalDocumentsDirectory()) : "";
        }
    }

    // The CloudKit half of the plugin; results arrive later as CloudManager events.
    public static class CloudKitBinding
    {
        const string Plugin = "__Internal";

        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)] static extern bool CloudKitAreCredentialsValid();
        [DllImport(Plugin)] [return: MarshalAs(UnmanagedType.I1)]
        static extern bool CloudKitSelectDatabase(byte[] containerIdentifier, [MarshalAs(UnmanagedType.I1)] bool usePrivateDatabase);
        [DllImport(Plugin)] static extern void CloudKitSaveRecord(byte[] recordType, byte[] recordId, byte[] title, byte[] filePath);
        [DllImport(Plugin)] static extern void CloudKitFetchRecord(byte[] recordType, byte[] recordId);
        [DllImport(Plugin)] static extern void CloudKitUpdateRecord(byte[] recordType, byte[] recordId, byte[] title, byte[] filePath);
        [DllImport(Plugin)] static extern void CloudKitDeleteRecord(byte[] recordId);

        // Blocks until CloudKit answers.
        public static bool AreCredentialsValid() { return NativeText.OnDevice && CloudKitAreCredentialsValid(); }

        // The native entry point takes the identifier first.
        public static bool SelectDatabase(bool usePrivateDatabase, string containerIdentifier)
        {
            return NativeText.OnDevice && CloudKitSelectDatabase(NativeText.Utf8(containerIdentifier), usePrivateDatabase);
        }

        public static void SaveRecord(string recordType, string recordId, string title, string filePath)
        {
            if (NativeText.OnDevice)
                CloudKitSaveRecord(NativeText.Utf8(recordType), NativeText.Utf8(recordId), NativeText.Utf8(title), NativeText.Utf8(filePath));
        }

        public static void FetchRecord(string recordType, string recordId)
        {
            if (NativeText.OnDevice)
                CloudKitFetchRecord(NativeText.Utf8(recordType), NativeText.Utf8(recordId));
        }

        public static void UpdateRecord(string recordType, string recordId, string title, string filePath)
        {
            if (NativeText.OnDevice)
                CloudKitUpdateRecord(NativeText.Utf8(recordType), NativeText.Utf8(recordId), NativeText.Utf8(title), NativeText.Utf8(filePath));
        }

        public static void DeleteRecord(string recordId)
        {
            if (NativeText.OnDevice)
                CloudKitDeleteRecord(NativeText.Utf8(recordId));
        }
    }
}
