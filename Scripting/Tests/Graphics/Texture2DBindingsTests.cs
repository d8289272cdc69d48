using System;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // Texture2D's calls on the engine's own native texture: creation and its refusal, the CPU
    // pixels scripts write and read, and the raw bytes.
    public class Texture2DBindings
    {
        const int SampleUsage = 1 << 0;

        static void WithRGBA32(Action body)
        {
            int linear = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, false);
            int sRGB = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, true);
            int previousLinear = Graphics.SetFormatUsages(linear, SampleUsage);
            int previousSRGB = Graphics.SetFormatUsages(sRGB, SampleUsage);
            try
            {
                body();
            }
            finally
            {
                Graphics.SetFormatUsages(linear, previousLinear);
                Graphics.SetFormatUsages(sRGB, previousSRGB);
            }
        }

        [Test]
        public void ARefusedSizeLeavesNoHalfMadeTexture()
        {
            WithRGBA32(() =>
            {
                int before = Graphics.Texture2DCount();
                var made = new Texture2D(3, 3);
                Assert.AreEqual(before + 1, Graphics.Texture2DCount());
                Log.Drain();
                var error = Assert.Throws<KestuException>(() => new Texture2D(20000, 1));
                Assert.AreEqual("Failed to create texture because of invalid parameters.", error.Message);
                Assert.LogContains("Texture has out of range width / height");
                Assert.AreEqual(before + 1, Graphics.Texture2DCount());
                KestuEngine.Object.DestroyImmediate(made);
                Assert.AreEqual(before, Graphics.Texture2DCount());
            });
        }

        [Test]
        public void RawDataIsTheTexturesPixels()
        {
            WithRGBA32(() =>
            {
                var texture = new Texture2D(4, 4, TextureFormat.RGBA32, false, true);
                Assert.AreEqual(TextureFormat.RGBA32, texture.format);
                Assert.IsTrue(texture.isReadable);
                texture.SetPixel(1, 0, new Color(1f, 0f, 0f, 1f));
                texture.SetPixel(0, 1, new Color(0f, 0f, 1f, 0.5f));
                byte[] raw = texture.GetRawTextureData();
                Assert.AreEqual(64, raw.Length);
                // Pixel (1, 0) at byte 4, pixel (0, 1) one row of 16 bytes up; 0.5 x 255 + 0.5
                // truncates to 128; untouched bytes keep the new-texture fill.
                Assert.AreEqual(255, (int)raw[4]);
                Assert.AreEqual(0, (int)raw[5]);
                Assert.AreEqual(255, (int)raw[7]);
                Assert.AreEqual(255, (int)raw[18]);
                Assert.AreEqual(128, (int)raw[19]);
                Assert.AreEqual(0xCD, (int)raw[0]);
                Assert.AreEqual(0xCD, (int)raw[63]);
            });
        }

        [Test]
        public void BilinearReadsMixNeighboursWithoutAHalfPixelOffset()
        {
            WithRGBA32(() =>
            {
                var texture = new Texture2D(2, 1, TextureFormat.RGBA32, false, true);
                Graphics.SetWrapMode(texture, (int)TextureWrapMode.Clamp);
                texture.SetPixel(0, 0, new Color(1f, 0f, 0f, 1f));
                texture.SetPixel(1, 0, new Color(0f, 0f, 1f, 1f));
                // u = 0.25 lands at x = 0.5: half of each texel.
                Color mixed = texture.GetPixelBilinear(0.25f, 0f);
                Assert.AreEqual(0.5f, mixed.r);
                Assert.AreEqual(0.5f, mixed.b);
                Assert.AreEqual(new Color(0f, 0f, 1f, 1f), texture.GetPixelBilinear(1f, 0f));
            });
        }

        [Test]
        public void PixelWritesOutsideTheTextureFollowTheWrapMode()
        {
            WithRGBA32(() =>
            {
                var texture = new Texture2D(2, 2, TextureFormat.RGBA32, false, true);
                var white = new Color(1f, 1f, 1f, 1f);
                Log.Drain();
                // Repeat: (-1, -1) is (1, 1).
                texture.SetPixel(-1, -1, white);
                Assert.AreEqual(white, texture.GetPixelBilinear(0.5f, 0.5f));
                // Clamp: (5, 0) is (1, 0).
                Graphics.SetWrapMode(texture, (int)TextureWrapMode.Clamp);
                texture.SetPixel(5, 0, new Color(0f, 1f, 0f, 1f));
                Assert.AreEqual(new Color(0f, 1f, 0f, 1f), texture.GetPixelBilinear(0.5f, 0f));
                Assert.AreEqual(0, Log.Drain().Length);
            });
        }
    }
}
