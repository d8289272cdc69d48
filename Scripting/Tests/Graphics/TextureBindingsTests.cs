using System;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // The texture base's calls reach the native texture: its size, texel size, wrap mode and
    // readability as the native object holds them.
    public class TextureBindings
    {
        const int SampleUsage = 1 << 0;

        static Texture2D MakeTexture(int width, int height)
        {
            int format = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, false);
            int previous = Graphics.SetFormatUsages(format, SampleUsage);
            try
            {
                return new Texture2D(width, height, TextureFormat.RGBA32, false, true);
            }
            finally
            {
                Graphics.SetFormatUsages(format, previous);
            }
        }

        [Test]
        public void SizeAndTexelSizeComeFromTheNativeTexture()
        {
            var texture = MakeTexture(8, 4);
            Assert.AreEqual(8, texture.width);
            Assert.AreEqual(4, texture.height);
            Assert.AreEqualBits(0.125f, texture.texelSize.x);
            Assert.AreEqualBits(0.25f, texture.texelSize.y);
        }

        [Test]
        public void TheWrapModeIsTheNativeUAxis()
        {
            var texture = MakeTexture(2, 2);
            Assert.AreEqual(TextureWrapMode.Repeat, texture.wrapMode);
            Graphics.SetWrapMode(texture, 2);
            Assert.AreEqual(TextureWrapMode.Mirror, texture.wrapMode);
            Graphics.SetWrapMode(texture, 3);
            Assert.AreEqual(TextureWrapMode.MirrorOnce, texture.wrapMode);
        }

        [Test]
        public void TheBaseReadabilityIsTheNativeTexturesAnswer()
        {
            // A render texture answers through the base call.
            var target = new RenderTexture(new RenderTextureDescriptor(4, 4, RenderTextureFormat.RGBA32, 0));
            Assert.IsTrue(target.isReadable);
        }

        [Test]
        public void ADestroyedTextureRaisesInEveryCall()
        {
            var texture = MakeTexture(2, 2);
            KestuEngine.Object.DestroyImmediate(texture);
            Assert.Throws<NullReferenceException>(() => { int w = texture.width; });
            Assert.Throws<NullReferenceException>(() => { Vector2 size = texture.texelSize; });
            Assert.Throws<NullReferenceException>(() => { TextureWrapMode mode = texture.wrapMode; });
        }
    }
}
