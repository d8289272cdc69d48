using System;
using System.IO;
using KestuEngine;
using Platform;

namespace PlatformTests
{
    // The writer of the kill test (SaveFileKillTests.cpp): records of 64 KB, each "<n>:" followed
    // by one letter that follows from n, written again and again through the length-prefixed manager.
    public static class SaveFileWriter
    {
        const int RecordLength = 64 * 1024;

        static string Record(int n)
        {
            string head = n + ":";
            return head + new string((char)('a' + n % 26), RecordLength - head.Length);
        }

        // Marks ready once the first record is in place, then writes until the process is killed.
        public static void WriteForever(string path, string ready)
        {
            var manager = ScriptableObject.CreateInstance<Platform.Native.FileManagerBinary>();
            manager.WriteAt(path, Record(0));
            File.WriteAllText(ready, "");
            for (int n = 1;; n++)
                manager.WriteAt(path, Record(n));
        }

        // The save tests of each step (SaveFileKillTests.cpp): record n written, a write that fails
        // part-way, and what the save holds: "absent", the number of its whole record, or what is
        // wrong with it.
        public static void Write(string path, string n)
        {
            ScriptableObject.CreateInstance<Platform.Native.FileManagerBinary>().WriteAt(path, Record(int.Parse(n)));
        }

        public static void TornWrite(string path)
        {
            ScriptableObject.CreateInstance<TornFileManager>().WriteAt(path, Record(99));
        }

        public static string Whole(string path)
        {
            if (!File.Exists(path))
                return "absent";
            string problem = Check(path);
            if (problem != null)
                return problem;
            string text = ScriptableObject.CreateInstance<Platform.Native.FileManagerBinary>().ReadAt(path);
            return text.Substring(0, text.IndexOf(':'));
        }

        // Null when the file reads back as one whole record, else what is wrong with it.
        public static string Check(string path)
        {
            string text = ScriptableObject.CreateInstance<Platform.Native.FileManagerBinary>().ReadAt(path);
            if (text == null)
                return "the save did not read";
            int colon = text.IndexOf(':');
            int n;
            if (colon < 0 || !int.TryParse(text.Substring(0, colon), out n) || n < 0)
                return "the save holds no record number";
            return text == Record(n) ? null : "record " + n + " is not whole (" + text.Length + " characters)";
        }
    }
}
