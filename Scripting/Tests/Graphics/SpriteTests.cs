using System;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

namespace KestuTest
{
    // The sprite's script queries on real native sprites: a 32 x 16 pixel sprite at 16 pixels per
    // unit, centred pivot, cut at (64, 32) out of a 256 x 128 texture, its quad mapped by the
    // texture-coordinate transform (16, 80, 16, 40): corners (-1, -0.5) and (1, 0.5) give
    // u = (16x + 80) / 256 and v = (16y + 40) / 128, so 0.25 and 0.375 on both axes.
    public class SpriteTests
    {
        const int Packed = 1 << 0;
        const int RectanglePacking = 1 << 1;

        static Sprite NewSprite(Texture2D texture, int settings, Vector4 border)
        {
            var rect = new Rect(0, 0, 32, 16);
            var pivot = new Vector2(0.5f, 0.5f);
            var textureRect = new Rect(64, 32, 32, 16);
            var uvTransform = new Vector4(16, 80, 16, 40);
            return Graphics.NewSprite(texture, ref rect, ref pivot, 16, ref border, ref textureRect, ref uvTransform, settings);
        }

        // A 256 x 128 texture, made while the device samples RGBA32.
        static Texture2D NewTexture()
        {
            int linear = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, false);
            int sRGB = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, true);
            int previousLinear = Graphics.SetFormatUsages(linear, 1);
            int previousSRGB = Graphics.SetFormatUsages(sRGB, 1);
            try
            {
                return new Texture2D(256, 128);
            }
            finally
            {
                Graphics.SetFormatUsages(linear, previousLinear);
                Graphics.SetFormatUsages(sRGB, previousSRGB);
            }
        }

        static void AreEqual(float[] expected, float[] actual, string what)
        {
            Assert.AreEqual(expected.Length, actual.Length, what);
            for (int i = 0; i < expected.Length; ++i)
                Assert.AreEqualBits(expected[i], actual[i], what + " [" + i + "]");
        }

        static float[] Of(Vector4 v) { return new[] { v.x, v.y, v.z, v.w }; }
        static float[] Of(Rect r) { return new[] { r.x, r.y, r.width, r.height }; }

        static float[] Of(Vector2[] points)
        {
            var values = new float[points.Length * 2];
            for (int i = 0; i < points.Length; ++i)
            {
                values[2 * i] = points[i].x;
                values[2 * i + 1] = points[i].y;
            }
            return values;
        }

        [Test]
        public void TheQueriesReportTheSpritesFieldsAndTheirClosedForms()
        {
            var sprite = NewSprite(NewTexture(), Packed | RectanglePacking, new Vector4(4, 2, 4, 2));
            AreEqual(new float[] { 0, 0, 32, 16 }, Of(sprite.rect), "rect");
            AreEqual(new float[] { 4, 2, 4, 2 }, Of(sprite.border), "border");
            Assert.AreEqualBits(16f, sprite.pixelsPerUnit);
            AreEqual(new float[] { 16, 8 }, new[] { sprite.pivot.x, sprite.pivot.y }, "pivot in pixels");
            Bounds bounds = sprite.bounds;
            AreEqual(new float[] { 0, 0, 0, 1, 0.5f, 0.1f },
                new[] { bounds.center.x, bounds.center.y, bounds.center.z, bounds.extents.x, bounds.extents.y, bounds.extents.z }, "bounds");
            AreEqual(new float[] { 64, 32, 32, 16 }, Of(sprite.textureRect), "texture rect");
            Assert.IsTrue(sprite.packed);
            Assert.AreEqual(1, sprite.packingMode);
            Assert.AreEqual(256, sprite.texture.width);
            Assert.IsTrue(sprite.associatedAlphaSplitTexture == null);
            AreEqual(new float[] { 0.25f, 0.25f, 0.375f, 0.375f }, Of(SpriteDataUtility.GetOuterUV(sprite)), "outer UVs");
            // Inner: the borders over the texture's size, (64 + 4) / 256, (32 + 2) / 128, (96 - 4) / 256, (48 - 2) / 128.
            AreEqual(new float[] { 0.265625f, 0.265625f, 0.359375f, 0.359375f }, Of(SpriteDataUtility.GetInnerUV(sprite)), "inner UVs");
            AreEqual(new float[] { 0, 0, 0, 0 }, Of(SpriteDataUtility.GetPadding(sprite)), "padding");
            AreEqual(new float[] { 8, 4 }, new[] { SpriteDataUtility.GetMinSize(sprite).x, SpriteDataUtility.GetMinSize(sprite).y }, "min size");
        }

        [Test]
        public void TheArraysCopyTheMeshAndTheComputedTextureCoordinates()
        {
            var sprite = NewSprite(NewTexture(), 0, new Vector4(0, 0, 0, 0));
            AreEqual(new float[] { -1, -0.5f, 1, -0.5f, -1, 0.5f, 1, 0.5f }, Of(sprite.vertices), "vertices");
            ushort[] triangles = sprite.triangles;
            Assert.AreEqual("0 1 2 2 1 3", string.Join(" ", triangles));
            AreEqual(new float[] { 0.25f, 0.25f, 0.375f, 0.25f, 0.25f, 0.375f, 0.375f, 0.375f }, Of(sprite.uv), "uv");
            Assert.IsFalse(ReferenceEquals(sprite.vertices, sprite.vertices));
        }

        [Test]
        public void ATightlyPackedSpriteHasNoTextureRectAndNoTextureMeansTheWholeTexture()
        {
            var sprite = NewSprite(null, Packed, new Vector4(4, 2, 4, 2));
            AreEqual(new float[] { 0, 0, 0, 0 }, Of(sprite.textureRect), "texture rect");
            Assert.AreEqual(0, sprite.packingMode);
            Assert.IsTrue(sprite.texture == null);
            AreEqual(new float[] { 0, 0, 1, 1 }, Of(SpriteDataUtility.GetOuterUV(sprite)), "outer UVs");
            AreEqual(new float[] { 0, 0, 1, 1 }, Of(SpriteDataUtility.GetInnerUV(sprite)), "inner UVs");
            // Without a texture the coordinates are not computed: the stored zeros come back.
            AreEqual(new float[8], Of(sprite.uv), "uv");
        }

        [Test]
        public void EveryQueryOnADestroyedSpriteRaisesTheNullReferenceError()
        {
            var sprite = NewSprite(NewTexture(), 0, new Vector4(0, 0, 0, 0));
            KestuEngine.Object.DestroyImmediate(sprite);
            Assert.IsTrue(sprite == null);
            Action[] queries =
            {
                () => { var v = sprite.rect; }, () => { var v = sprite.border; }, () => { var v = sprite.pixelsPerUnit; },
                () => { var v = sprite.pivot; }, () => { var v = sprite.texture; }, () => { var v = sprite.associatedAlphaSplitTexture; },
                () => { var v = sprite.bounds; }, () => { var v = sprite.textureRect; }, () => { var v = sprite.packed; },
                () => { var v = sprite.packingMode; }, () => { var v = sprite.vertices; }, () => { var v = sprite.triangles; },
                () => { var v = sprite.uv; }, () => SpriteDataUtility.GetOuterUV(sprite), () => SpriteDataUtility.GetInnerUV(sprite),
                () => SpriteDataUtility.GetPadding(sprite),
            };
            foreach (Action query in queries)
                Assert.Throws<NullReferenceException>(query);
        }
    }
}
