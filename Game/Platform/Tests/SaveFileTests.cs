using System;
using System.IO;
using System.Linq;
using KestuEngine;
using KestuTest;
using Platform;
using Assert = KestuTest.Assert;

namespace PlatformTests
{
    // A folder of its own per test, reached by full paths through the managers' path operations.
    public sealed class Scratch : IDisposable
    {
        public readonly string Folder = Path.Combine(Path.GetTempPath(), "kestu-saves-" + Guid.NewGuid().ToString("N"));

        public Scratch() { Directory.CreateDirectory(Folder); }

        public string this[string name] { get { return Path.Combine(Folder, name); } }

        public void Dispose() { Directory.Delete(Folder, true); }

        public static byte[] Bytes(string hex)
        {
            return hex.Length == 0 ? new byte[0] : hex.Split(' ').Select(b => Convert.ToByte(b, 16)).ToArray();
        }

        public static string Hex(byte[] bytes)
        {
            return string.Join(" ", bytes.Select(b => b.ToString("X2")));
        }
    }

    // Fails part-way through the body, as a full disk or a crash would.
    public class TornFileManager : Platform.Native.FileManagerBinary
    {
        public override void WriteStream(Stream stream, string text)
        {
            stream.Write(new byte[] {1, 2}, 0, 2);
            throw new IOException("the disk is full");
        }
    }

    public class SaveFiles
    {
        static FileManagerNative Manager(string kind)
        {
            switch (kind)
            {
                case "Text": return Assets.Make<Platform.Native.FileManagerText>();
                case "Binary": return Assets.Make<Platform.Native.FileManagerBinary>();
                default: return Assets.Make<Platform.Native.FileManagerObfuscator>();
            }
        }

        [TestCase("abc", "Text", "61 62 63")]
        [TestCase("abc", "Binary", "03 00 00 00 61 62 63")]
        [TestCase("", "Binary", "00 00 00 00")]
        [TestCase("", "Text", "")]
        [TestCase("abc", "Obfuscator", "10 00 00 00 00 41 00 47 00 45 00 41 00 59 00 67 00 42 00 6A")]
        [TestCase("\u00e9\ud83d\ude00", "Binary", "06 00 00 00 C3 A9 F0 9F 98 80")]
        public void BodiesAreWrittenByteForByteAndReadBack(string text, string kind, string body)
        {
            using (var scratch = new Scratch())
            {
                FileManagerNative manager = Manager(kind);
                manager.WriteAt(scratch["save"], text);
                Assert.AreEqual(body, Scratch.Hex(File.ReadAllBytes(scratch["save"])));
                Assert.AreEqual(text, manager.ReadAt(scratch["save"]));
                Assert.LogIsEmpty();
            }
        }

        // A null text stands for a failed read, which logs one warning.
        [TestCase("Text", "EF BB BF 61 62", "ab")]
        [TestCase("Text", "FF FE 61 00", "a")]
        [TestCase("Binary", "0A 00 00 00 61 62 63", "abc")]
        [TestCase("Binary", "03 00 00 00 61 62 63 64 65", "abc")]
        [TestCase("Binary", "01 00 00 00 FF", "\ufffd")]
        [TestCase("Binary", "FF FF FF FF", null)]
        [TestCase("Binary", "03 00", null)]
        [TestCase("Binary", "", null)]
        [TestCase("Obfuscator", "04 00 00 00 00 21 00 21", null)]
        public void BodiesLaidOutByHandRead(string kind, string body, string expected)
        {
            using (var scratch = new Scratch())
            {
                File.WriteAllBytes(scratch["save"], Scratch.Bytes(body));
                Assert.AreEqual(expected, Manager(kind).ReadAt(scratch["save"]));
                LogEntry[] log = Log.Drain();
                Assert.AreEqual(expected == null ? 1 : 0, log.Length);
                if (expected == null)
                    Assert.IsTrue(log[0].message.StartsWith("Could not read the save file: "), log[0].message);
            }
        }

        [Test]
        public void AHugeCountReadsWhatIsThereWithoutAllocatingIt()
        {
            using (var scratch = new Scratch())
            {
                File.WriteAllBytes(scratch["save"], Scratch.Bytes("FF FF FF 7F 61 62 63"));
                FileManagerNative manager = Manager("Binary");
                long before = GC.GetTotalMemory(true);
                Assert.AreEqual("abc", manager.ReadAt(scratch["save"]));
                Assert.IsTrue(GC.GetTotalMemory(false) - before < 1 << 20);
            }
        }

        [Test]
        public void AMissingFileReadsAsNullWithOneWarningAndDoesNotExistSilently()
        {
            using (var scratch = new Scratch())
            {
                FileManagerNative manager = Manager("Text");
                Assert.IsFalse(manager.ExistsAt(scratch["missing"]));
                Assert.LogIsEmpty();
                Assert.IsNull(manager.ReadAt(scratch["missing"]));
                Assert.AreEqual(1, Log.Drain().Length);
                Assert.IsFalse(manager.ExistsAt(scratch.Folder));
                Assert.IsFalse(manager.ExistsAt(""));
            }
        }

        [Test]
        public void TheNullManagerHoldsNothingAndReadsEmpty()
        {
            var manager = Assets.Make<Platform.Null.FileManager>();
            manager.Write("a", "x");
            Assert.IsFalse(manager.Exists("a"));
            Assert.AreEqual("", manager.Read("a"));
            manager.Delete("a");
            Assert.LogIsEmpty();
        }

        // The path join's error for a null name reaches the caller, for the null manager too; a
        // name holding a NUL is refused with an error instead (as every name outside the root).
        [TestCase("Binary")]
        [TestCase("Null")]
        public void BadNamesRaiseTheArgumentErrors(string kind)
        {
            IFileManager manager = kind == "Null" ? (IFileManager)Assets.Make<Platform.Null.FileManager>() : Manager(kind);
            Assert.Throws<ArgumentNullException>(() => manager.Read(null));
            Assert.Throws<ArgumentNullException>(() => manager.Exists(null));
            Assert.Throws<ArgumentNullException>(() => manager.Write(null, "x"));
            Assert.Throws<ArgumentNullException>(() => manager.Delete(null));
            Assert.LogIsEmpty();
            manager.Write("a\0b", "x");
            manager.Delete("a\0b");
            Assert.AreEqual(2, Log.Drain().Length);
        }

        [Test]
        public void NamesAreJoinedToThePersistentDataFolder()
        {
            FileManagerNative manager = Manager("Text");
            Assert.AreEqual(Application.persistentDataPath, manager.Root);
            string name = "join-" + Guid.NewGuid().ToString("N");
            manager.Write(name, "x");
            try
            {
                Assert.AreEqual("x", File.ReadAllText(Path.Combine(Application.persistentDataPath, name)));
                Assert.IsTrue(manager.Exists(name));
            }
            finally
            {
                manager.Delete(name);
            }
            Assert.IsFalse(manager.Exists(name));
            manager.Delete(name);
            Assert.Throws<ArgumentNullException>(() => manager.DeleteAt(null));
        }

        [Test]
        public void ATornWriteLeavesThePreviousSaveAndNoTemporaryFile()
        {
            using (var scratch = new Scratch())
            {
                Manager("Binary").WriteAt(scratch["save"], "old");
                byte[] before = File.ReadAllBytes(scratch["save"]);
                Assets.Make<TornFileManager>().WriteAt(scratch["save"], "new");
                Assert.AreEqual(Scratch.Hex(before), Scratch.Hex(File.ReadAllBytes(scratch["save"])));
                LogEntry[] log = Log.Drain();
                Assert.AreEqual(1, log.Length);
                Assert.AreEqual("Could not write the save file: the disk is full", log[0].message);
                Assert.AreEqual(1, Directory.GetFiles(scratch.Folder).Length);
            }
        }

        [Test]
        public void AReplaceLeavesAReaderThatOpenedTheSaveBeforeWithTheOldBytes()
        {
            using (var scratch = new Scratch())
            {
                FileManagerNative manager = Manager("Text");
                manager.WriteAt(scratch["save"], "old");
                using (var reader = new FileStream(scratch["save"], FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete))
                {
                    manager.WriteAt(scratch["save"], "new!");
                    Assert.AreEqual("old", new StreamReader(reader).ReadToEnd());
                }
                Assert.AreEqual("new!", manager.ReadAt(scratch["save"]));
                Assert.AreEqual(1, Directory.GetFiles(scratch.Folder).Length);
                Assert.LogIsEmpty();
            }
        }

        [Test]
        public void AWriteIntoAMissingFolderWarnsAndRaisesNothing()
        {
            using (var scratch = new Scratch())
            {
                Manager("Text").WriteAt(scratch["missing/save"], "x");
                Assert.AreEqual(1, Log.Drain().Length);
                Assert.IsFalse(Directory.Exists(scratch["missing"]));
            }
        }

        [Test]
        public void TheDecoratorLogsAroundItsInnerManagerAndPassesResultsOn()
        {
            var logger = Assets.Make<RecordingLogger>();
            Assets.Services(logger);
            var decorator = Assets.Make<Platform.Decorator.FileManager>();
            Assets.Set(decorator, "inner", Assets.Ref<FileManagerReference>(Assets.Make<Platform.Null.FileManager>()));
            Assets.Set(decorator, "logContents", true);
            Assert.AreEqual("Logged(FileManager)", decorator.Name);
            Assert.AreEqual("", decorator.Read("a"));
            Assert.IsFalse(decorator.Exists("a"));
            decorator.Write("a", "xy");
            decorator.Delete("a");
            Assert.AreEqual(
                "Log|FileManager: Read;LogFormat|FileManager: {0} {1}: {2}|Read,a,0;LogFormat|FileManager: {0} {1}: \"{2}\"|Read,a,;" +
                "Log|FileManager: Exists;LogFormat|FileManager: Exists {0}: {1}|a,False;" +
                "Log|FileManager: Write;LogFormat|FileManager: {0} {1}: {2}|Wrote,a,2;LogFormat|FileManager: {0} {1}: \"{2}\"|Wrote,a,xy;" +
                "LogFormat|FileManager: Delete {0}|a", string.Join(";", logger.Lines));
        }
    }
}
