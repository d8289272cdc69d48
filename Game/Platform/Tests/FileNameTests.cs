using System;
using System.Collections.Generic;
using System.IO;
using KestuEngine;
using KestuTest;
using Platform;
using Assert = KestuTest.Assert;

namespace PlatformTests
{
    // A record under any key, as another device's data might name it.
    public class NamedNote : ISaveable
    {
        readonly string key;

        public NamedNote(string key) { this.key = key; }

        public string Key { get { return key; } }
        public string Data() { return "note"; }
        public void Apply(string text) {}
    }

    // Names that do not stay inside their folder: every store and file manager refuses them with
    // one logged error and a failure result, before anything touches the disk. {0} is a name of
    // the test's own, so that anything made anywhere can be found.
    public class FileNames
    {
        [TestCase("../{0}")]
        [TestCase("sub/../../{0}")]
        [TestCase("./../{0}")]
        [TestCase("/tmp/{0}")]
        [TestCase("")]
        [TestCase("sub/..")]
        [TestCase("{0}\0.txt")]
        public void NamesOutsideTheFolderAreRefusedByEveryStore(string pattern)
        {
            string token = "escape-" + Guid.NewGuid().ToString("N");
            string name = string.Format(pattern, token);
            using (var world = new RecordWorld())
            {
                string documents = Application.persistentDataPath;
                string kept = token + ".kept";
                Directory.CreateDirectory(world.Scratch["root"]);
                Directory.CreateDirectory(world.Scratch["container"]);
                File.WriteAllText(Path.Combine(documents, kept), "kept");
                Log.Drain();
                int refusals = 0;
                try
                {
                    var managers = new IFileManager[] {
                        Assets.Make<Platform.Native.FileManagerText>(), Assets.Make<Platform.Native.FileManagerObfuscator>(),
                        Assets.Make<Platform.Null.FileManager>() };
                    foreach (IFileManager files in managers)
                    {
                        files.Write(name, "x");
                        Assert.IsFalse(files.Exists(name), files.Name);
                        Assert.IsNull(files.Read(name), files.Name);
                        files.Delete(name);
                        files.Rename(kept, name);
                        files.Rename(name, kept);
                        refusals += 6;
                    }
                    Assert.AreEqual("kept", File.ReadAllText(Path.Combine(documents, kept)));

                    var stores = new[] {
                        new Platform.iOS.LocalFileStore(world.Scratch["root"]), new Platform.iOS.CloudDocumentFileStore(world.Scratch["container"]) };
                    foreach (Platform.iOS.LocalFileStore store in stores)
                    {
                        Assert.IsFalse(store.WriteText(name, "x"));
                        Assert.IsFalse(store.WriteBytes(name, new byte[] {1}));
                        Assert.IsFalse(store.Exists(name));
                        Assert.IsNull(store.ReadText(name));
                        Assert.IsNull(store.ReadBytes(name));
                        Assert.IsFalse(store.Delete(name));
                        refusals += 6;
                    }
                    Assert.IsFalse(Platform.iOS.CloudFileStorage.WriteText(name, "x"));
                    Assert.IsFalse(Platform.iOS.CloudFileStorage.WriteBytes(name, new byte[] {1}));
                    Assert.IsFalse(Platform.iOS.CloudFileStorage.Exists(name));
                    Assert.IsNull(Platform.iOS.CloudFileStorage.ReadText(name));
                    Assert.IsFalse(Platform.iOS.CloudFileStorage.Delete(name));
                    refusals += 5;

                    var calls = new List<string>();
                    world.Cloud.Save(new NamedNote(name), () => calls.Add("success"), error => calls.Add("failure"));
                    world.Cloud.Load(new NamedNote(name), () => calls.Add("success"), error => calls.Add("failure"));
                    Assert.AreEqual("failure;failure", string.Join(";", calls));
                    Assert.AreEqual(0, world.Files.Writes.Count);
                    refusals += 2;

                    LogEntry[] log = Log.Drain();
                    Assert.AreEqual(refusals, log.Length, string.Join("\n", Array.ConvertAll(log, e => e.message)));
                    foreach (LogEntry entry in log)
                    {
                        Assert.IsTrue((entry.mode & 0x100) != 0, "not an error: " + entry.message);
                        Assert.IsTrue(entry.message.Contains("is not a file name inside its folder"), entry.message);
                    }
                }
                finally
                {
                    File.Delete(Path.Combine(documents, kept));
                }
                // Nothing beside or below any of the roots, nor where an absolute name points.
                string home = Path.GetDirectoryName(documents);
                var made = new List<string>(Directory.GetFileSystemEntries(home, "*" + token + "*", SearchOption.AllDirectories));
                made.AddRange(Directory.GetFileSystemEntries(world.Scratch.Folder, "*" + token + "*", SearchOption.AllDirectories));
                made.AddRange(Directory.GetFileSystemEntries(Path.GetTempPath(), "*" + token + "*"));
                made.AddRange(Directory.GetFileSystemEntries(home, "*.tmp"));
                made.AddRange(Directory.GetFileSystemEntries(world.Scratch.Folder, "*.tmp", SearchOption.AllDirectories));
                Assert.AreEqual("", string.Join(", ", made));
            }
        }

        // Names that stay inside the folder still reach it, sub-folders included.
        [Test]
        public void NamesInsideTheFolderStillWork()
        {
            using (var scratch = new Scratch())
            {
                var store = new Platform.iOS.LocalFileStore(scratch.Folder);
                Directory.CreateDirectory(scratch["sub"]);
                Assert.IsTrue(store.WriteText("sub/../a.txt", "a"));
                Assert.IsTrue(store.WriteText("./sub/b.txt", "b"));
                Assert.AreEqual("a", File.ReadAllText(scratch["a.txt"]));
                Assert.AreEqual("b", store.ReadText("sub/b.txt"));
                string name = "inside-" + Guid.NewGuid().ToString("N");
                var files = Assets.Make<Platform.Native.FileManagerText>();
                files.Write("./" + name, "x");
                Assert.AreEqual("x", files.Read(name));
                files.Delete(name);
                Assert.LogIsEmpty();
            }
        }
    }
}
