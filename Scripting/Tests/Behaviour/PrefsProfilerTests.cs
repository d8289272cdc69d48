using System;
using System.Reflection;
using KestuEngine;
using KestuEngine.Profiling;
using KestuEngine.Profiling.Memory.Experimental;

namespace KestuTest
{
    // Player preferences over the engine's user defaults, the quality settings and memory totals
    // scripts read, and the memory profiler's metadata block and snapshot callback.
    public class PrefsProfilerTests
    {
        [Test]
        public void AValueKeepsItsKind()
        {
            PlayerPrefs.SetInt("kind", 5);
            Assert.AreEqual(5, PlayerPrefs.GetInt("kind"));
            Assert.AreEqualBits(-1f, PlayerPrefs.GetFloat("kind", -1f));
            Assert.AreEqual("d", PlayerPrefs.GetString("kind", "d"));
            PlayerPrefs.SetFloat("kind", 2.5f);
            Assert.AreEqual(7, PlayerPrefs.GetInt("kind", 7));
            Assert.AreEqualBits(2.5f, PlayerPrefs.GetFloat("kind"));
            PlayerPrefs.SetString("kind", "text");
            Assert.AreEqual("text", PlayerPrefs.GetString("kind"));
            Assert.AreEqualBits(0f, PlayerPrefs.GetFloat("kind"));
        }

        [Test]
        public void AnAtSignAndAnUnderscoreNameOnePreference()
        {
            PlayerPrefs.SetString("a@b", "shared");
            Assert.AreEqual("shared", PlayerPrefs.GetString("a_b"));
            PlayerPrefs.DeleteKey("a_b");
            Assert.IsFalse(PlayerPrefs.HasKey("a@b"));
        }

        [Test]
        public void AMissingStringIsEmptyNeverNull()
        {
            PlayerPrefs.DeleteKey("missing");
            Assert.AreEqual("", PlayerPrefs.GetString("missing"));
            Assert.AreEqual(0, PlayerPrefs.GetInt("missing"));
        }

        [Test]
        public void HasKeyIsFalseAfterDeleteKeyAndDeleteAll()
        {
            PlayerPrefs.SetInt("k", 1);
            Assert.IsTrue(PlayerPrefs.HasKey("k"));
            PlayerPrefs.DeleteKey("k");
            Assert.IsFalse(PlayerPrefs.HasKey("k"));
            PlayerPrefs.SetInt("k", 2);
            PlayerPrefs.DeleteAll();
            Assert.IsFalse(PlayerPrefs.HasKey("k"));
        }

        [Test]
        public void QualityAndMemoryTotalsAreReadable()
        {
            int before = QualitySettings.vSyncCount;
            QualitySettings.vSyncCount = 2;
            Assert.AreEqual(2, QualitySettings.vSyncCount);
            QualitySettings.vSyncCount = before;
            Assert.IsTrue(QualitySettings.activeColorSpace == ColorSpace.Gamma || QualitySettings.activeColorSpace == ColorSpace.Linear || QualitySettings.activeColorSpace == ColorSpace.Uninitialized);
            long allocated = Profiler.GetTotalAllocatedMemoryLong();
            Assert.IsTrue(allocated > 0);
            Assert.IsTrue(Profiler.GetTotalReservedMemoryLong() >= allocated);
        }

        static byte[] PrepareMetadata()
        {
            return (byte[])typeof(MemoryProfiler).GetMethod("PrepareMetadata", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
        }

        static void FinalizeSnapshot(string path, bool result)
        {
            typeof(MemoryProfiler).GetMethod("FinalizeSnapshot", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] { path, result });
        }

        [Test]
        public void WithoutACallbackTheBlockIsEmpty()
        {
            MemoryProfiler.m_MetadataCollect = null;
            Assert.AreEqual(0, PrepareMetadata().Length);
        }

        [Test]
        public void TheMetadataBlockIsExact()
        {
            MemoryProfiler.m_MetadataCollect = data => { data.content = "ab"; data.platform = ""; };
            try
            {
                byte[] block = PrepareMetadata();
                byte[] expected = { 2, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
                Assert.AreEqual(expected.Length, block.Length);
                for (int i = 0; i < expected.Length; ++i)
                    Assert.AreEqual(expected[i], block[i], "byte " + i);
                MemoryProfiler.m_MetadataCollect = data => {};
                Assert.AreEqual(12, PrepareMetadata().Length);
            }
            finally
            {
                MemoryProfiler.m_MetadataCollect = null;
            }
        }

        [Test]
        public void AScreenshotAddsItsDataSizeAndFormat()
        {
            int previous = Graphics.SetFormatUsages((int)KestuEngine.Experimental.Rendering.GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, false), 1);
            try
            {
                // No mip chain: the raw data is the 2 x 1 image alone.
                var screenshot = new Texture2D(2, 1, TextureFormat.RGBA32, false);
                screenshot.SetPixel(1, 0, new Color(1f, 0f, 0f, 1f));
                MemoryProfiler.m_MetadataCollect = data => { data.content = "x"; data.screenshot = screenshot; };
                byte[] block = PrepareMetadata();
                Assert.AreEqual(2 * 1 + 8 + 24, block.Length);
                Assert.AreEqual(8, BitConverter.ToInt32(block, 10));
                Assert.AreEqual((byte)255, block[14 + 4]);
                Assert.AreEqual(2, BitConverter.ToInt32(block, 22));
                Assert.AreEqual(1, BitConverter.ToInt32(block, 26));
                Assert.AreEqual((int)TextureFormat.RGBA32, BitConverter.ToInt32(block, 30));

                KestuEngine.Object.DestroyImmediate(screenshot);
                Assert.AreEqual(2 + 12, PrepareMetadata().Length);
            }
            finally
            {
                MemoryProfiler.m_MetadataCollect = null;
                Graphics.SetFormatUsages((int)KestuEngine.Experimental.Rendering.GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, false), previous);
            }
        }

        [Test]
        public void FinalizeSnapshotClearsTheCallbackBeforeInvokingIt()
        {
            string seen = null;
            bool callbackWasSet = true;
            MemoryProfiler.m_SnapshotFinished = (path, result) =>
            {
                seen = path + ":" + result;
                callbackWasSet = MemoryProfiler.m_SnapshotFinished != null;
            };
            FinalizeSnapshot("/tmp/s.snap", true);
            Assert.AreEqual("/tmp/s.snap:True", seen);
            Assert.IsFalse(callbackWasSet);
            Assert.IsNull(MemoryProfiler.m_SnapshotFinished);
            FinalizeSnapshot("again", false);
            Assert.AreEqual("/tmp/s.snap:True", seen);
        }
    }
}
