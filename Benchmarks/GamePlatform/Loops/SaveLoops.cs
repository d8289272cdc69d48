// The managed side of kestu_bench_platform: each loop saves or loads the level progress count
// times through one body format and returns a checksum; the native side calls it through an
// unmanaged thunk.
using System.IO;
using KestuEngine;
using Platform;

namespace PlatformBench
{
    public static class SaveLoops
    {
        static FileManagerNative[] managers;
        static string[] paths;
        static LevelProgress progress;

        // The managers and their save paths in the folder; the bodies written once, so that the
        // native anchors can take the same bytes.
        public static int Prepare(string folder)
        {
            managers = new FileManagerNative[] {
                ScriptableObject.CreateInstance<Platform.Native.FileManagerText>(),
                ScriptableObject.CreateInstance<Platform.Native.FileManagerBinary>(),
                ScriptableObject.CreateInstance<Platform.Native.FileManagerObfuscator>()};
            paths = new[] {Path.Combine(folder, "text"), Path.Combine(folder, "binary"), Path.Combine(folder, "obfuscated")};
            progress = new LevelProgress();
            progress.Apply("{\"highestLevel\":42,\"currentLevel\":17}");
            for (int i = 0; i < managers.Length; i++)
                managers[i].WriteAt(paths[i], progress.ToJson());
            return managers.Length;
        }

        static int Save(int kind, int count)
        {
            for (int i = 0; i < count; i++)
                managers[kind].WriteAt(paths[kind], progress.ToJson());
            return count;
        }

        // The same save without making the body durable: the body through the manager, then the
        // rename that puts it in place.
        static int SaveWithoutSync(int kind, int count)
        {
            string temporary = paths[kind] + ".tmp";
            for (int i = 0; i < count; i++)
            {
                using (var stream = new FileStream(temporary, FileMode.Create, FileAccess.ReadWrite, FileShare.None, 8192))
                    managers[kind].WriteStream(stream, progress.ToJson());
                File.Replace(temporary, paths[kind], null);
            }
            return count;
        }

        static int Load(int kind, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
            {
                progress.FromJson(managers[kind].ReadAt(paths[kind]));
                sum += progress.highest;
            }
            return sum;
        }

        public static int SaveText(int count) { return Save(0, count); }
        public static int SaveBinary(int count) { return Save(1, count); }
        public static int SaveObfuscator(int count) { return Save(2, count); }
        public static int SaveTextWithoutSync(int count) { return SaveWithoutSync(0, count); }
        public static int SaveBinaryWithoutSync(int count) { return SaveWithoutSync(1, count); }
        public static int SaveObfuscatorWithoutSync(int count) { return SaveWithoutSync(2, count); }
        public static int LoadText(int count) { return Load(0, count); }
        public static int LoadBinary(int count) { return Load(1, count); }
        public static int LoadObfuscator(int count) { return Load(2, count); }
    }
}
