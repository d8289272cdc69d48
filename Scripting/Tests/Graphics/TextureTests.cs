using System;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // Textures and render textures as scripts create them: format validation and translation,
    // creation flags, the readable check and the render-texture descriptor. The texture kinds,
    // the format conversions and the device's format support are the engine's own.
    public class TextureTests
    {
        const int SampleUsage = 1 << 0;
        const int RenderUsage = 1 << 3;

        // Runs the body while the device samples and renders these graphics formats.
        internal static void WithSupport(Action body, params int[] graphicsFormats)
        {
            var previous = new int[graphicsFormats.Length];
            for (int i = 0; i < graphicsFormats.Length; ++i)
                previous[i] = Graphics.SetFormatUsages(graphicsFormats[i], SampleUsage | RenderUsage);
            try
            {
                body();
            }
            finally
            {
                for (int i = 0; i < graphicsFormats.Length; ++i)
                    Graphics.SetFormatUsages(graphicsFormats[i], previous[i]);
            }
        }

        internal static int Linear(TextureFormat format)
        {
            return (int)GraphicsFormatUtility.GetGraphicsFormat(format, false);
        }

        [Test]
        public void TheSizeOnlyConstructorMakesAnRGBA32Texture()
        {
            WithSupport(() =>
            {
                var texture = new Texture2D(8, 8);
                int format = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, true);
                Assert.IsTrue(GraphicsFormatUtility.IsSRGBFormat((GraphicsFormat)format));
                Assert.AreEqual(8, texture.width);
                Assert.AreEqual(TextureFormat.RGBA32, texture.format);
                Assert.AreEqualBits(0.125f, texture.texelSize.x);
            }, Linear(TextureFormat.RGBA32));
        }

        [Test]
        public void TheFormatConversionsFollowTheEngineTables()
        {
            GraphicsFormat linear = GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, false);
            GraphicsFormat sRGB = GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, true);
            Assert.IsTrue(linear != sRGB);
            Assert.IsFalse(GraphicsFormatUtility.IsSRGBFormat(linear));
            Assert.AreEqual(RenderTextureFormat.RGBA32, GraphicsFormatUtility.GetRenderTextureFormat(linear));
            Assert.IsTrue(GraphicsFormatUtility.IsCompressedTextureFormat(TextureFormat.ETC2_RGBA));
            Assert.IsFalse(GraphicsFormatUtility.IsCompressedTextureFormat(TextureFormat.RGBA32));
            Assert.IsFalse(GraphicsFormatUtility.IsCrunchFormat(TextureFormat.DXT5_Crunch));
        }

        [Test]
        public void AnUnsupportedFormatIsLoggedAndLeavesAnUnboundWrapper()
        {
            Log.Drain();
            Fake.Calls();
            var texture = new Texture2D(4, 4, TextureFormat.RGBAFloat, false);
            LogEntry entry = Assert.LogContains("Texture creation failed. 'RGBAFloat' is not supported on this platform. Use 'SystemInfo.SupportsTextureFormat' C# API to check format support.");
            Assert.AreEqual((int)LogType.Error, LogTypeOf(entry));
            Assert.AreEqual(0, Fake.Calls().Length);
            Assert.IsTrue(texture == null);
            Assert.IsFalse((object)texture == null);
            Assert.Throws<NullReferenceException>(() => { int w = texture.width; });
        }

        // The log keeps the entry's mode bits; 0x100 marks a script error, 0x200 a warning.
        static int LogTypeOf(LogEntry entry)
        {
            return (entry.mode & 0x100) != 0 ? (int)LogType.Error : (entry.mode & 0x200) != 0 ? (int)LogType.Warning : -1;
        }

        [Test]
        public void AnUnsupportedCompressedFormatWarnsAndIsCreated()
        {
            Log.Drain();
            Fake.Calls();
            var texture = new Texture2D(4, 4, TextureFormat.ETC2_RGBA, false);
            LogEntry entry = Assert.LogContains("'ETC2_RGBA' is not supported on this platform. Decompressing texture. Use 'SystemInfo.SupportsTextureFormat' C# API to check format support.");
            Assert.AreEqual((int)LogType.Warning, LogTypeOf(entry));
            Assert.IsTrue(texture != null);
            Assert.AreEqual(TextureFormat.ETC2_RGBA, texture.format);
        }

        [Test]
        public void TheGraphicsFormatFormsValidateForSampling()
        {
            int format = Linear(TextureFormat.RGBA32);
            Log.Drain();
            var refused = new Texture3D(2, 2, 2, (GraphicsFormat)format, TextureCreationFlags.None);
            Assert.IsTrue(refused == null);
            Assert.LogContains("Texture creation failed. '" + format + "' is not supported for Sample usage on this platform. Use 'SystemInfo.IsFormatSupported' C# API to check format support.");
            WithSupport(() =>
            {
                Assert.IsTrue(new Texture3D(2, 2, 2, (GraphicsFormat)format, TextureCreationFlags.MipChain) != null);
                Assert.IsTrue(new Texture2DArray(2, 2, 3, TextureFormat.RGBA32, false, true) != null);
                Assert.IsTrue(new Cubemap(4, TextureFormat.RGBA32, true) != null);
                Assert.IsTrue(new CubemapArray(4, 2, TextureFormat.RGBA32, false) != null);
            }, format);
        }

        [Test]
        public void ACubemapIsMadeBySixSquareFacesAndARefusedOneRaises()
        {
            WithSupport(() =>
            {
                var cubemap = new Cubemap(16, TextureFormat.RGBA32, true);
                Assert.AreEqual(16, cubemap.width);
                Assert.AreEqual(16, cubemap.height);
                Assert.IsTrue(cubemap.isReadable);
                Log.Drain();
                var error = Assert.Throws<KestuException>(() => new Cubemap(0, TextureFormat.RGBA32, false));
                Assert.AreEqual("Failed to create texture because of invalid parameters.", error.Message);
                Assert.LogContains("Texture has out of range width / height");
            }, Linear(TextureFormat.RGBA32), (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, true));
        }

        [Test]
        public void AVolumeTakesItsExtentsAndARefusedOneRaises()
        {
            WithSupport(() =>
            {
                var volume = new Texture3D(4, 4, 4, TextureFormat.RGBA32, false);
                Assert.AreEqual(4, volume.width);
                Assert.AreEqual(4, volume.height);
                Assert.IsTrue(volume.isReadable);
                Log.Drain();
                var error = Assert.Throws<KestuException>(() => new Texture3D(2049, 1, 1, TextureFormat.RGBA32, false));
                Assert.AreEqual("Failed to create texture because of invalid parameters.", error.Message);
                Assert.LogContains("Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)");
            }, Linear(TextureFormat.RGBA32));
        }

        [Test]
        public void ANativeRefusalRaises()
        {
            WithSupport(() =>
            {
                var error = Assert.Throws<KestuException>(() => new Texture2D(0, 8));
                Assert.AreEqual("Failed to create texture because of invalid parameters.", error.Message);
            }, Linear(TextureFormat.RGBA32));
        }

        [Test]
        public void PixelAccessOnANonReadableTextureRaisesBeforeAnyCall()
        {
            WithSupport(() =>
            {
                var texture = new Texture2D(2, 2);
                texture.name = "Sky";
                Graphics.SetReadable(texture, false);
                Fake.Calls();
                var error = Assert.Throws<KestuException>(() => texture.SetPixel(0, 0, Color.red));
                Assert.AreEqual("Texture 'Sky' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.", error.Message);
                Assert.Throws<KestuException>(() => texture.GetPixelBilinear(0f, 0f));
                Assert.Throws<KestuException>(() => texture.Apply());
                Assert.Throws<KestuException>(() => texture.ReadPixels(new Rect(0, 0, 1, 1), 0, 0));
                foreach (string call in Fake.Calls())
                    Assert.AreEqual("get_isReadable", call);
            }, Linear(TextureFormat.RGBA32));
        }

        [Test]
        public void ReadablePixelsRoundTrip()
        {
            WithSupport(() =>
            {
                var texture = new Texture2D(2, 2);
                texture.SetPixel(1, 1, Color.red);
                // No half-pixel offset: (0.5, 0.5) lands on texel (1, 1) alone.
                Assert.AreEqual(Color.red, texture.GetPixelBilinear(0.5f, 0.5f));
                texture.Apply(false, true);
                Assert.IsFalse(texture.isReadable);
                Assert.Throws<KestuException>(() => texture.SetPixel(0, 0, Color.red));
            }, Linear(TextureFormat.RGBA32));
        }

        [Test]
        public void TextureSizeSettersAreNotImplemented()
        {
            WithSupport(() =>
            {
                var texture = new Texture2D(2, 2);
                Assert.Throws<NotImplementedException>(() => texture.width = 4);
                Assert.Throws<NotImplementedException>(() => texture.height = 4);
            }, Linear(TextureFormat.RGBA32));
        }

        [TestCase(1, true)]
        [TestCase(2, true)]
        [TestCase(3, false)]
        [TestCase(4, true)]
        [TestCase(8, true)]
        [TestCase(16, false)]
        [TestCase(0, false)]
        public void TheDescriptorsSampleCountIsChecked(int samples, bool accepted)
        {
            var desc = new RenderTextureDescriptor(16, 8, RenderTextureFormat.RGBA32, 24);
            desc.msaaSamples = samples;
            Fake.Calls();
            if (accepted)
            {
                var texture = new RenderTexture(desc);
                Assert.AreEqual(samples, texture.descriptor.msaaSamples);
                return;
            }
            var error = Assert.Throws<ArgumentException>(() => new RenderTexture(desc));
            Assert.AreEqual("desc.msaaSamples", error.ParamName);
            Assert.AreEqual(0, Fake.Calls().Length);
        }

        [TestCase(0, 8, 1, "desc.width")]
        [TestCase(8, 0, 1, "desc.height")]
        [TestCase(8, 8, 0, "desc.volumeDepth")]
        public void ADescriptorSizeMustBePositive(int width, int height, int volumeDepth, string parameter)
        {
            var desc = new RenderTextureDescriptor(width, height, RenderTextureFormat.RGBA32, 0);
            desc.volumeDepth = volumeDepth;
            Assert.AreEqual(parameter, Assert.Throws<ArgumentException>(() => new RenderTexture(desc)).ParamName);
        }

        // The descriptor crosses as the native side's eleven words in its order.
        [Test]
        public unsafe void TheDescriptorIsTheNativeLayout()
        {
            Assert.AreEqual(44, sizeof(RenderTextureDescriptor));
            var desc = new RenderTextureDescriptor(640, 480, RenderTextureFormat.RGB565, 16);
            desc.msaaSamples = 4;
            desc.volumeDepth = 3;
            var texture = new RenderTexture(desc);
            int[] fields = Graphics.RenderTextureFields(texture);
            Assert.AreEqual(640, fields[0]);
            Assert.AreEqual(480, fields[1]);
            Assert.AreEqual(4, fields[2]);
            Assert.AreEqual(3, fields[3]);
            Assert.AreEqual((int)RenderTextureFormat.RGB565, fields[4]);
            Assert.AreEqual(1, fields[5]);
            Assert.AreEqual(16, texture.descriptor.depthBufferBits);
            Assert.AreEqual(640, texture.width);
        }

        [Test]
        public void TheDepthTableHasThreeEntries()
        {
            var desc = new RenderTextureDescriptor(4, 4, RenderTextureFormat.RGBA32, 0);
            int[] expected = { 0, 16, 16, 24, 24 };
            int[] bits = { -1, 1, 16, 17, 32 };
            for (int i = 0; i < bits.Length; ++i)
            {
                desc.depthBufferBits = bits[i];
                Assert.AreEqual(expected[i], desc.depthBufferBits);
            }
        }

        [Test]
        public void TheSizeConstructorUsesTheDefaultFormatAndTheColourSpace()
        {
            var texture = new RenderTexture(32, 16, 24);
            int[] fields = Graphics.RenderTextureFields(texture);
            bool linear = QualitySettings.activeColorSpace == ColorSpace.Linear;
            Assert.AreEqual(32, fields[0]);
            Assert.AreEqual(16, fields[1]);
            Assert.AreEqual(2, fields[5], "24 bits: depth with stencil");
            Assert.AreEqual((int)RenderTextureFormat.Default, fields[4]);
            Assert.AreEqual(linear ? 4 : 0, fields[9] & 4);
            Assert.AreEqual(0x20, fields[9] & 0x20, "made by a script");
            Assert.AreEqual(24, texture.descriptor.depthBufferBits);
            Assert.AreEqual(32, texture.width);
        }

        [TestCase(1, 0)]
        [TestCase(2, 4)]
        public void AnExplicitReadWriteSetsSRGB(int readWrite, int sRGB)
        {
            var texture = new RenderTexture(8, 8, 0, RenderTextureFormat.Default, (RenderTextureReadWrite)readWrite);
            Assert.AreEqual(sRGB, Graphics.RenderTextureFields(texture)[9] & 4);
        }

        [TestCase(0, 0)]
        [TestCase(16, 1)]
        [TestCase(24, 2)]
        [TestCase(-3, 0)]
        public void TheDepthBitsChooseTheDepthFormat(int bits, int format)
        {
            var texture = new RenderTexture(8, 8, 24);
            texture.depth = bits;
            Assert.AreEqual(format, Graphics.RenderTextureFields(texture)[5]);
        }

        // Every field set natively reads back through the descriptor, and the setters reach the
        // native texture.
        [Test]
        public void TheDescriptorRoundTripsThroughTheNativeTexture()
        {
            var desc = new RenderTextureDescriptor(64, 32, RenderTextureFormat.RGBAHalf, 16);
            desc.volumeDepth = 1;
            desc.msaaSamples = 2;
            var texture = new RenderTexture(desc);
            RenderTextureDescriptor back = texture.descriptor;
            Assert.AreEqual(64, back.width);
            Assert.AreEqual(32, back.height);
            Assert.AreEqual(2, back.msaaSamples);
            Assert.AreEqual(RenderTextureFormat.RGBAHalf, back.colorFormat);
            Assert.AreEqual(16, back.depthBufferBits);
            texture.width = 100;
            texture.format = RenderTextureFormat.RGB565;
            Assert.AreEqual(100, texture.width);
            Assert.AreEqual(100, texture.descriptor.width);
            Assert.AreEqual(RenderTextureFormat.RGB565, texture.descriptor.colorFormat);
            KestuEngine.Object.DestroyImmediate(texture);
        }

        [Test]
        public void CopyingANullRenderTextureRaises()
        {
            Assert.Throws<ArgumentNullException>(() => new RenderTexture((RenderTexture)null));
            var source = new RenderTexture(new RenderTextureDescriptor(12, 6, RenderTextureFormat.RGBA32, 16));
            var copy = new RenderTexture(source);
            Assert.AreEqual(12, copy.descriptor.width);
            Assert.AreEqual(6, copy.height);
        }
    }
}
