using System;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // The graphics answers of SystemInfo over capabilities the test sets: the memory in whole
    // megabytes, format usages that need a texture or render-texture format to make, and
    // compressed formats that count only by themselves.
    public class SystemInfoGraphicsTests
    {
        const int RGBA8_UNorm = 8;
        const int RGB8_UNorm = 7;
        const int BGRA8_SNorm = 61;
        const int RGBA_ETC2_UNorm = 124;

        static int Bit(FormatUsage usage)
        {
            return 1 << (int)usage;
        }

        [Test]
        public void TheMemorySizeIsTruncatedToWholeMegabytes()
        {
            float previous = Graphics.SetVideoMemory(511.9f);
            try
            {
                Assert.AreEqual(511, SystemInfo.graphicsMemorySize);
                Graphics.SetVideoMemory(0.99f);
                Assert.AreEqual(0, SystemInfo.graphicsMemorySize);
            }
            finally
            {
                Graphics.SetVideoMemory(previous);
            }
        }

        [Test]
        public void AFormatScriptsCannotMakeTexturesOfIsNotSampleableForThem()
        {
            int all = Bit(FormatUsage.Sample) | Bit(FormatUsage.Linear) | (1 << 2) | Bit(FormatUsage.Render);
            int previousSigned = Graphics.SetFormatUsages(BGRA8_SNorm, all);
            int previousUnorm = Graphics.SetFormatUsages(RGBA8_UNorm, all);
            try
            {
                var signed = (GraphicsFormat)BGRA8_SNorm;
                Assert.IsFalse(SystemInfo.IsFormatSupported(signed, FormatUsage.Sample));
                Assert.IsFalse(SystemInfo.IsFormatSupported(signed, FormatUsage.Linear));
                Assert.IsTrue(SystemInfo.IsFormatSupported(signed, (FormatUsage)2));
                // Nor renderable: no render-texture format either.
                Assert.IsFalse(SystemInfo.IsFormatSupported(signed, FormatUsage.Render));
                Graphics.SetFormatUsages(BGRA8_SNorm, all & ~(1 << 2));
                Assert.IsFalse(SystemInfo.IsFormatSupported(signed, (FormatUsage)2));

                var unorm = (GraphicsFormat)RGBA8_UNorm;
                Assert.IsTrue(SystemInfo.IsFormatSupported(unorm, FormatUsage.Sample));
                Assert.IsTrue(SystemInfo.IsFormatSupported(unorm, FormatUsage.Render));
                Assert.IsFalse(SystemInfo.IsFormatSupported(unorm, FormatUsage.Blend));
                Assert.IsFalse(SystemInfo.IsFormatSupported((GraphicsFormat)0, FormatUsage.Sample));
                Assert.IsFalse(SystemInfo.IsFormatSupported((GraphicsFormat)100000, FormatUsage.Sample));
                Assert.IsFalse(SystemInfo.IsFormatSupported(unorm, (FormatUsage)(-1)));
            }
            finally
            {
                Graphics.SetFormatUsages(BGRA8_SNorm, previousSigned);
                Graphics.SetFormatUsages(RGBA8_UNorm, previousUnorm);
            }
        }

        [Test]
        public void ACompressedFormatCountsOnlyByItselfAndOthersByTheirFallbacks()
        {
            int previousEtc = Graphics.SetFormatUsages(RGBA_ETC2_UNorm, 0);
            int previousRgb = Graphics.SetFormatUsages(RGB8_UNorm, 0);
            int previousRgba = Graphics.SetFormatUsages(RGBA8_UNorm, Bit(FormatUsage.Sample));
            try
            {
                Assert.IsFalse(SystemInfo.SupportsTextureFormat(TextureFormat.ETC2_RGBA));
                Assert.IsTrue(SystemInfo.SupportsTextureFormat(TextureFormat.RGB24));
                Graphics.SetFormatUsages(RGBA_ETC2_UNorm, Bit(FormatUsage.Sample));
                Assert.IsTrue(SystemInfo.SupportsTextureFormat(TextureFormat.ETC2_RGBA));
                Assert.IsFalse(SystemInfo.SupportsRenderTextureFormat(RenderTextureFormat.RGBA32));
                Graphics.SetFormatUsages(RGBA8_UNorm, Bit(FormatUsage.Render));
                Assert.IsTrue(SystemInfo.SupportsRenderTextureFormat(RenderTextureFormat.RGBA32));
            }
            finally
            {
                Graphics.SetFormatUsages(RGBA_ETC2_UNorm, previousEtc);
                Graphics.SetFormatUsages(RGB8_UNorm, previousRgb);
                Graphics.SetFormatUsages(RGBA8_UNorm, previousRgba);
            }
        }
    }
}
