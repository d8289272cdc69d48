using System;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // The texture kinds beyond 2D as scripts create them: the native set-ups take their sizes,
    // refuse with their own messages, and a refused creation leaves no native texture behind.
    public class TextureKindsBindings
    {
        [Test]
        public void ArraysTakeTheirSizesAndRefusedOnesRaiseWithTheNativeMessage()
        {
            TextureTests.WithSupport(() =>
            {
                var array = new Texture2DArray(4, 4, 3, TextureFormat.RGBA32, false);
                Assert.AreEqual(4, array.width);
                Assert.AreEqual(4, array.height);
                Assert.IsTrue(array.isReadable);
                // The faces are square: the width is the height.
                var cubes = new CubemapArray(8, 2, TextureFormat.RGBA32, false);
                Assert.AreEqual(8, cubes.width);
                Assert.AreEqual(8, cubes.height);
                Assert.IsTrue(cubes.isReadable);
                Graphics.SetReadable(cubes, false);
                Assert.IsFalse(cubes.isReadable);
                Log.Drain();
                var error = Assert.Throws<KestuException>(() => new Texture2DArray(4, 4, 0, TextureFormat.RGBA32, false));
                Assert.AreEqual("Failed to create texture because of invalid parameters.", error.Message);
                Assert.LogContains("Texture2DArray has out of range depth (got 0 max supported 2048)");
                error = Assert.Throws<KestuException>(() => new CubemapArray(8, 342, TextureFormat.RGBA32, false));
                Assert.AreEqual("Failed to create texture because of invalid parameters.", error.Message);
                Assert.LogContains("TextureCubeArray has out of range cubemap count (got 342 max supported 341)");
            }, TextureTests.Linear(TextureFormat.RGBA32), (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, true));
        }

        // A refused creation of any kind destroys its half-made native texture.
        [Test]
        public void ARefusedCreationOfEveryKindLeavesNoNativeTexture()
        {
            TextureTests.WithSupport(() =>
            {
                var made = new Texture[] {new Cubemap(16, TextureFormat.RGBA32, false), new Texture2DArray(4, 4, 3, TextureFormat.RGBA32, false),
                    new CubemapArray(8, 2, TextureFormat.RGBA32, false), new Texture3D(4, 4, 4, TextureFormat.RGBA32, false)};
                foreach (Texture texture in made)
                    Assert.AreEqual(texture is Texture2DArray ? 4 : texture is CubemapArray ? 8 : texture is Cubemap ? 16 : 4, texture.width);
                int before = Graphics.TextureCount();
                var refusals = new Action[] {() => new Cubemap(0, TextureFormat.RGBA32, false), () => new Texture2DArray(4, 4, 0, TextureFormat.RGBA32, false),
                    () => new CubemapArray(8, 0, TextureFormat.RGBA32, false), () => new Texture3D(2049, 1, 1, TextureFormat.RGBA32, false)};
                foreach (Action refusal in refusals)
                {
                    Assert.Throws<KestuException>(() => refusal());
                    Assert.AreEqual(before, Graphics.TextureCount());
                }
                Log.Drain();
            }, TextureTests.Linear(TextureFormat.RGBA32), (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, true));
        }
    }
}
