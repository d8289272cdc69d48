using System;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // EncodeToPNG from scripts: the file an independent reader decodes back to the pixels, the
    // null texture and the texture scripts may not read.
    public class ImageConversionTests
    {
        const int SampleUsage = 1 << 0;

        static void WithRGBA32(Action body)
        {
            int linear = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, false);
            int previous = Graphics.SetFormatUsages(linear, SampleUsage);
            try
            {
                body();
            }
            finally
            {
                Graphics.SetFormatUsages(linear, previous);
            }
        }

        static Color32 Pattern(int x, int y)
        {
            return new Color32((byte)(x * 60), (byte)(y * 70), (byte)(255 - x * y * 10), (byte)(100 + x + 4 * y));
        }

        [Test]
        public void EncodedPngDecodesToThePixelsTopRowFirst()
        {
            WithRGBA32(() =>
            {
                var texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
                // Each byte over 255 converts back to itself.
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        texture.SetPixel(x, y, Pattern(x, y));
                texture.Apply();
                byte[] png = ImageConversion.EncodeToPNG(texture);
                Assert.IsTrue(png != null && png.Length > 8);
                int width, height, channels;
                byte[] decoded = Graphics.DecodeImage(png, out width, out height, out channels);
                Assert.AreEqual(4, width);
                Assert.AreEqual(4, height);
                Assert.AreEqual(4, channels);
                // Texture row y (bottom 0) is file row 3 - y.
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                    {
                        Color32 expected = Pattern(x, y);
                        int at = ((3 - y) * 4 + x) * 4;
                        Assert.AreEqual((int)expected.r, (int)decoded[at]);
                        Assert.AreEqual((int)expected.g, (int)decoded[at + 1]);
                        Assert.AreEqual((int)expected.b, (int)decoded[at + 2]);
                        Assert.AreEqual((int)expected.a, (int)decoded[at + 3]);
                    }
                KestuEngine.Object.DestroyImmediate(texture);
            });
        }

        [Test]
        public void ANullTextureGivesNullWithoutAnException()
        {
            Assert.IsTrue(ImageConversion.EncodeToPNG(null) == null);
        }

        [Test]
        public void AnUnreadableTextureRaisesTheArgumentExceptionWithItsName()
        {
            WithRGBA32(() =>
            {
                var texture = new Texture2D(2, 2, TextureFormat.RGBA32, false);
                texture.name = "Hidden";
                Graphics.SetReadable(texture, false);
                var error = Assert.Throws<ArgumentException>(() => ImageConversion.EncodeToPNG(texture));
                Assert.AreEqual("Texture 'Hidden' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.",
                    error.Message);
                KestuEngine.Object.DestroyImmediate(texture);
            });
        }
    }
}
