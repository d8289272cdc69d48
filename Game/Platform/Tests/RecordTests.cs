using System;
using System.Collections.Generic;
using System.IO;
using KestuEngine;
using KestuTest;
using Platform;
using Assert = KestuTest.Assert;

namespace PlatformTests
{
    // The services of a record test: files in a scratch folder, and a local cloud folder inside it.
    public sealed class RecordWorld : IDisposable
    {
        public readonly Scratch Scratch = new Scratch();
        public readonly ScratchFileManager Files = Assets.Make<ScratchFileManager>();
        public readonly Platform.Native.CloudStoreLocal Cloud = Assets.Make<Platform.Native.CloudStoreLocal>();

        public RecordWorld(string body = "Text", bool nullCloud = false)
        {
            Files.Folder = Scratch.Folder;
            Files.Body = body == "Binary" ? (FileManagerNative)Assets.Make<Platform.Native.FileManagerBinary>() : Assets.Make<Platform.Native.FileManagerText>();
            Directory.CreateDirectory(Scratch[CloudFolder]);
            Assets.Set(Cloud, "folderName", CloudFolder);
            Assets.Services(Assets.Make<RecordingLogger>(), Files, nullCloud ? (ScriptableObject)Assets.Make<Platform.Null.CloudStore>() : Cloud);
            Cloud.Initialize(() => {}, error => Assert.Fail(error));
        }

        // The local cloud folder, named under the file manager's root (the scratch folder).
        public const string CloudFolder = "cloud";

        public static string CloudName(string key) { return Path.Combine(CloudFolder, key); }

        public string CloudPath(string key) { return Scratch[CloudName(key)]; }

        public string Text(string name) { return File.ReadAllText(Scratch[name]); }

        public void Dispose() { Scratch.Dispose(); }
    }

    public class SaveRecords
    {
        [Test]
        public void AFirstLaunchRecordWritesItsDefaultsAndMarksOnce()
        {
            using (var world = new RecordWorld())
            {
                var record = new FirstLaunchRecord();
                Assert.AreEqual("{\"marked\":false,\"ticks\":0}", world.Text("FirstLaunchRecord.json"));
                Assert.IsFalse(record.IsMarked);
                long before = DateTime.UtcNow.Ticks;
                record.Mark(false);
                Assert.IsFalse(record.IsMarked);
                record.Mark(true);
                Assert.IsTrue(record.IsMarked);
                string marked = world.Text("FirstLaunchRecord.json");
                long ticks = long.Parse(marked.Substring(marked.IndexOf("\"ticks\":") + 8).TrimEnd('}'));
                Assert.IsTrue(ticks >= before && ticks <= DateTime.UtcNow.Ticks, marked);
                record.Mark(true);
                Assert.AreEqual(2, world.Files.Writes.Count);
                Assert.AreEqual(marked, world.Text("FirstLaunchRecord.json"));
                Assert.IsTrue(new FirstLaunchRecord().IsMarked);
                Assert.AreEqual(2, world.Files.Writes.Count);
                Assert.LogIsEmpty();
            }
        }

        [Test]
        public void SetCurrentKeepsTheHighestAndSavesOnlyChanges()
        {
            using (var world = new RecordWorld(nullCloud: true))
            {
                var progress = new LevelProgress();
                Assert.AreEqual(0, world.Files.Writes.Count);
                int[][] steps = { new[] {3, 3, 3, 1}, new[] {1, 3, 1, 2}, new[] {1, 3, 1, 2} };
                foreach (int[] step in steps)
                {
                    progress.SetCurrent(step[0]);
                    Assert.AreEqual(step[1], progress.highest);
                    Assert.AreEqual(step[2], progress.current);
                    Assert.AreEqual(step[3], world.Files.Writes.Count);
                }
                var loaded = new LevelProgress();
                Assert.IsTrue(loaded.Load());
                Assert.AreEqual(3, loaded.highest);
                Assert.AreEqual(1, loaded.current);
            }
        }

        // local and cloud: "highest current", or "" for no entry; then what each side holds after
        // a sync and which sides were written.
        [TestCase("5 5", "7 7", "7 7", "7 7", "local")]
        [TestCase("7 2", "5 5", "7 2", "7 7", "cloud")]
        [TestCase("4 1", "4 4", "4 1", "4 4", "")]
        [TestCase("3 3", "", "3 3", "3 3", "cloud")]
        [TestCase("0 0", "", "0 0", "", "")]
        public void ASyncMergesTheHigherProgressBothWays(string local, string cloud, string localAfter, string cloudAfter, string written)
        {
            using (var world = new RecordWorld())
            {
                if (local.Length > 0)
                    world.Files.Write("LevelProgress.json", Json(local));
                if (cloud.Length > 0)
                    world.Files.Write(RecordWorld.CloudName("LevelProgress.json"), Json(cloud));
                world.Files.Writes.Clear();
                var progress = new LevelProgress();
                bool done = false;
                progress.Sync(() => done = true);
                Assert.IsTrue(done);
                Assert.AreEqual(localAfter, progress.highest + " " + progress.current);
                var cloudCopy = new LevelProgress();
                if (File.Exists(world.CloudPath("LevelProgress.json")))
                    cloudCopy.Apply(File.ReadAllText(world.CloudPath("LevelProgress.json")));
                Assert.AreEqual(cloudAfter.Length > 0 ? cloudAfter : "0 0", cloudCopy.highest + " " + cloudCopy.current);
                string sides = string.Join(" ", world.Files.Writes.ConvertAll(name => name == "LevelProgress.json" ? "local" : "cloud"));
                Assert.AreEqual(written, sides);
            }
        }

        static string Json(string levels)
        {
            string[] parts = levels.Split(' ');
            return "{\"highestLevel\":" + parts[0] + ",\"currentLevel\":" + parts[1] + "}";
        }

        [Test]
        public void ABoolSettingSavesOnlyChanges()
        {
            using (var world = new RecordWorld())
            {
                var setting = new BoolSetting();
                Assert.AreEqual(1, world.Files.Writes.Count);
                setting.Value = false;
                Assert.AreEqual(1, world.Files.Writes.Count);
                setting.Value = true;
                Assert.AreEqual(2, world.Files.Writes.Count);
                Assert.IsTrue(new BoolSetting().Value);
            }
        }

        // A damaged save is set aside before the defaults are written: malformed JSON in a good
        // body, and a body that does not read.
        [TestCase("Text", "7B 6E 6F")]
        [TestCase("Binary", "FF FF FF FF")]
        public void AnUnreadableSaveIsKeptAsideAndTheDefaultsWritten(string body, string bytes)
        {
            using (var world = new RecordWorld(body))
            {
                File.WriteAllBytes(world.Scratch["FirstLaunchRecord.json"], Scratch.Bytes(bytes));
                var record = new FirstLaunchRecord();
                Assert.IsFalse(record.IsMarked);
                Assert.AreEqual(bytes, Scratch.Hex(File.ReadAllBytes(world.Scratch["FirstLaunchRecord.json.unreadable"])));
                Assert.AreEqual("{\"marked\":false,\"ticks\":0}", world.Files.Read("FirstLaunchRecord.json"));
                LogEntry[] log = Log.Drain();
                Assert.AreEqual(2, log.Length);
                Assert.AreEqual("The record FirstLaunchRecord.json could not be read; it is kept as FirstLaunchRecord.json.unreadable",
                    log[1].message);
            }
        }

        // A damaged save of a record that also lives in the cloud is kept aside before anything
        // replaces it: after a sync that met it, and when the game moves on before any sync.
        [TestCase("Text", "7B 0A 20 20 20 20 22 68 69 67 68 65 73 74 4C 65 76 65 6C 22 3A 20 37", true)]
        [TestCase("Text", "7B 0A 20 20 20 20 22 68 69 67 68 65 73 74 4C 65 76 65 6C 22 3A 20 37", false)]
        [TestCase("Binary", "40 00 00 00 7B 22 68 69 67 68", false)]
        [TestCase("Binary", "FF FF FF FF", true)]
        public void ADamagedProgressSaveIsKeptAsideBeforeItIsReplaced(string body, string bytes, bool syncFirst)
        {
            using (var world = new RecordWorld(body, nullCloud: true))
            {
                File.WriteAllBytes(world.Scratch["LevelProgress.json"], Scratch.Bytes(bytes));
                var progress = new LevelProgress();
                if (syncFirst)
                    progress.Sync(null);
                progress.SetCurrent(1);
                Assert.AreEqual(1, progress.highest);
                Assert.AreEqual(bytes, Scratch.Hex(File.ReadAllBytes(world.Scratch["LevelProgress.json.unreadable"])));
                var reloaded = new LevelProgress();
                Assert.IsTrue(reloaded.Load());
                Assert.AreEqual(1, reloaded.highest);
                Assert.LogContains("The record LevelProgress.json could not be read; it is kept as LevelProgress.json.unreadable");
            }
        }

        // Each damaged save is kept under a number of its own, the oldest first, up to five per
        // key: a sixth and a seventh remove the oldest two.
        [Test]
        public void EveryDamagedSaveIsKeptUpToFiveWithTheOldestRemovedFirst()
        {
            using (var world = new RecordWorld())
            {
                var warnings = new List<string>();
                for (int n = 1; n <= 7; n++)
                {
                    File.WriteAllText(world.Scratch["BoolSetting.json"], "{" + n);
                    Assert.IsFalse(new BoolSetting().Value);
                    foreach (LogEntry entry in Log.Drain())
                        if (entry.message.StartsWith("The record "))
                            warnings.Add(entry.message.Substring(entry.message.LastIndexOf(' ') + 1));
                }
                Assert.AreEqual("BoolSetting.json.unreadable BoolSetting.json.unreadable.2 BoolSetting.json.unreadable.3 " +
                    "BoolSetting.json.unreadable.4 BoolSetting.json.unreadable.5 BoolSetting.json.unreadable.5 BoolSetting.json.unreadable.5",
                    string.Join(" ", warnings));
                string[] suffixes = {"", ".2", ".3", ".4", ".5"};
                for (int i = 0; i < suffixes.Length; i++)
                    Assert.AreEqual("{" + (i + 3), world.Text("BoolSetting.json.unreadable" + suffixes[i]));
                Assert.AreEqual(6, Directory.GetFiles(world.Scratch.Folder, "BoolSetting.json*").Length);
                Assert.AreEqual("{\"value\":false}", world.Text("BoolSetting.json"));
            }
        }

        [Test]
        public void MalformedJsonMakesLoadFalseWithAWarning()
        {
            using (var world = new RecordWorld())
            {
                world.Files.Write("LevelProgress.json", "{\"highestLevel\":4,");
                var progress = new LevelProgress();
                Assert.IsFalse(progress.Load());
                Assert.AreEqual(0, progress.highest);
                LogEntry[] log = Log.Drain();
                Assert.AreEqual(2, log.Length);
                Assert.IsTrue(log[0].message.StartsWith("Could not load the record LevelProgress.json: JSON parse error"), log[0].message);
                Assert.AreEqual("{\"highestLevel\":4,", world.Files.Read("LevelProgress.json.unreadable"));
                bool done = false;
                progress.Sync(() => done = true);
                Assert.IsTrue(done);
            }
        }

        [Test]
        public void TheByteFormIsUtf16OfTheJson()
        {
            var progress = new LevelProgress();
            progress.Apply("{\"highestLevel\":2,\"currentLevel\":1}");
            byte[] bytes = progress.GetBytes();
            Assert.AreEqual(progress.Data(), System.Text.Encoding.Unicode.GetString(bytes));
            var copy = new LevelProgress();
            copy.SetBytes(bytes);
            Assert.AreEqual(2, copy.highest);
            Assert.AreEqual(1, copy.current);
        }

        [Test]
        public void RecordsFailAtTheAccessorWithoutServices()
        {
            Assert.Throws<NullReferenceException>(() => new BoolSetting());
            Assert.Throws<NullReferenceException>(() => new LevelProgress().Load());
        }
    }
}
