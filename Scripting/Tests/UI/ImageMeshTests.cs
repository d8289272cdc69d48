using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.Experimental.Rendering;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // An image whose mesh the tests read.
    public class ProbeImage : Image
    {
        public Mesh Build()
        {
            var vh = new VertexHelper();
            OnPopulateMesh(vh);
            var mesh = new Mesh();
            vh.WriteToMesh(mesh);
            vh.ReturnLists();
            return mesh;
        }
    }

    // Sprites and images for the image tests: a sprite of 100 pixels per unit on a canvas-less
    // image draws 1 unit per sprite pixel. Without a texture a sprite's outer and inner UVs are
    // (0, 0, 1, 1).
    public static class ImageFixtures
    {
        public const int Packed = 1 << 0;

        public static Texture2D NewTexture(int width, int height)
        {
            int linear = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, false);
            int sRGB = (int)GraphicsFormatUtility.GetGraphicsFormat(TextureFormat.RGBA32, true);
            int previousLinear = Graphics.SetFormatUsages(linear, 1);
            int previousSRGB = Graphics.SetFormatUsages(sRGB, 1);
            try
            {
                return new Texture2D(width, height);
            }
            finally
            {
                Graphics.SetFormatUsages(linear, previousLinear);
                Graphics.SetFormatUsages(sRGB, previousSRGB);
            }
        }

        public static Sprite NewSprite(Texture2D texture, Vector2 size, Vector4 border, int settings = 0, float pixelsPerUnit = 100f, Vector2? textureSize = null)
        {
            var rect = new Rect(0, 0, size.x, size.y);
            var pivot = new Vector2(0.5f, 0.5f);
            Vector2 drawn = textureSize ?? size;
            var textureRect = new Rect(0, 0, drawn.x, drawn.y);
            var uvTransform = new Vector4(pixelsPerUnit, size.x * 0.5f, pixelsPerUnit, size.y * 0.5f);
            return Graphics.NewSprite(texture, ref rect, ref pivot, pixelsPerUnit, ref border, ref textureRect, ref uvTransform, settings);
        }

        public static ProbeImage NewImage(Sprite sprite, Vector2 size, Image.ImageType type)
        {
            var gameObject = new GameObject("Image", typeof(RectTransform));
            ((RectTransform)gameObject.transform).sizeDelta = size;
            ProbeImage image = gameObject.AddComponent<ProbeImage>();
            image.sprite = sprite;
            image.type = type;
            return image;
        }
    }

    // The meshes of the image types, against positions and texture coordinates worked out by hand.
    public class ImageMeshTests
    {
        static void AreClose(float expected, float actual, string what)
        {
            Assert.IsTrue(Math.Abs(expected - actual) < 1e-3f, what + ": expected " + expected + ", got " + actual);
        }

        static SortedSet<float> Distinct(Vector3[] positions, int axis)
        {
            var values = new SortedSet<float>();
            foreach (Vector3 p in positions)
                values.Add(p[axis]);
            return values;
        }

        // Quad q's lower-left and upper-right corners (its vertices 0 and 2).
        static void QuadIs(Mesh mesh, int q, float x0, float y0, float x1, float y1, string what)
        {
            Vector3[] v = mesh.vertices;
            AreClose(x0, v[4 * q].x, what + " left");
            AreClose(y0, v[4 * q].y, what + " bottom");
            AreClose(x1, v[4 * q + 2].x, what + " right");
            AreClose(y1, v[4 * q + 2].y, what + " top");
        }

        static void UVsAre(Mesh mesh, int q, float u0, float v0, float u1, float v1, string what)
        {
            Vector2[] uv = mesh.uv;
            AreClose(u0, uv[4 * q].x, what + " u min");
            AreClose(v0, uv[4 * q].y, what + " v min");
            AreClose(u1, uv[4 * q + 2].x, what + " u max");
            AreClose(v1, uv[4 * q + 2].y, what + " v max");
        }

        // A 30-pixel sprite with 10-pixel borders: in 100 x 100 the grid lines lie at -50, -40,
        // 40, 50; in 16 x 16 the borders shrink to 8 and the middle has no size.
        [TestCase(100f, true, 9, new[] {-50f, -40f, 40f, 50f})]
        [TestCase(100f, false, 8, new[] {-50f, -40f, 40f, 50f})]
        [TestCase(16f, true, 9, new[] {-8f, 0f, 8f})]
        public void ASlicedImageCutsItsRectangleAtTheBorders(float size, bool fillCenter, int quads, float[] lines)
        {
            Texture2D texture = ImageFixtures.NewTexture(30, 30);
            Sprite sprite = ImageFixtures.NewSprite(texture, new Vector2(30f, 30f), new Vector4(10f, 10f, 10f, 10f));
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(size, size), Image.ImageType.Sliced);
            image.fillCenter = fillCenter;
            Mesh mesh = image.Build();
            Assert.AreEqual(quads * 4, mesh.vertices.Length);
            Assert.AreEqual(quads * 6, mesh.GetIndices(0).Length);
            Assert.AreEqual(lines, new List<float>(Distinct(mesh.vertices, 0)).ToArray());
            Assert.AreEqual(lines, new List<float>(Distinct(mesh.vertices, 1)).ToArray());
            if (size == 100f)
            {
                // Column by column from the left, bottom to top.
                QuadIs(mesh, 0, -50f, -50f, -40f, -40f, "bottom left");
                UVsAre(mesh, 0, 0f, 0f, 1f / 3f, 1f / 3f, "bottom left");
                QuadIs(mesh, 1, -50f, -40f, -40f, 40f, "left edge");
                QuadIs(mesh, quads - 1, 40f, 40f, 50f, 50f, "top right");
                UVsAre(mesh, quads - 1, 2f / 3f, 2f / 3f, 1f, 1f, "top right");
            }
            Object.DestroyImmediate(image.gameObject);
        }

        // Without a border the sliced type draws the simple quad, ignoring preserve aspect.
        [Test]
        public void ASlicedImageWithoutBorderDrawsOneStretchedQuad()
        {
            Sprite sprite = ImageFixtures.NewSprite(null, new Vector2(10f, 20f), Vector4.zero);
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(100f, 50f), Image.ImageType.Sliced);
            image.preserveAspect = true;
            Mesh mesh = image.Build();
            Assert.AreEqual(4, mesh.vertices.Length);
            QuadIs(mesh, 0, -50f, -25f, 50f, 25f, "quad");
            Object.DestroyImmediate(image.gameObject);
        }

        // A 4-pixel tile over 1000 units needs 250 x 250 tiles (250,000 vertices): one error and
        // 127 x 127 tiles of 1000 / 127.
        [Test]
        public void ATiledImageKeepsBelowTheVertexLimit()
        {
            Sprite sprite = ImageFixtures.NewSprite(null, new Vector2(4f, 4f), Vector4.zero, ImageFixtures.Packed);
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(1000f, 1000f), Image.ImageType.Tiled);
            image.gameObject.name = "Floor";
            Log.Drain();
            Mesh mesh = image.Build();
            Assert.LogContains("Too many tiles for the image Floor: its mesh would pass 65000 vertices. The tiles are made larger to stay within it.");
            Assert.AreEqual(127 * 127 * 4, mesh.vertices.Length);
            float tile = 1000f / 127f;
            QuadIs(mesh, 0, -500f, -500f, -500f + tile, -500f + tile, "first tile");
            QuadIs(mesh, 127 * 127 - 1, -500f + 126 * tile, -500f + 126 * tile, 500f, 500f, "last tile");
            Object.DestroyImmediate(image.gameObject);
        }

        // A 10-unit tile in 25 units: two whole columns and a half one showing the tile's first half.
        [Test]
        public void ATiledImageClipsItsLastTiles()
        {
            Sprite sprite = ImageFixtures.NewSprite(null, new Vector2(10f, 10f), Vector4.zero, ImageFixtures.Packed);
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(25f, 10f), Image.ImageType.Tiled);
            Mesh mesh = image.Build();
            Assert.AreEqual(12, mesh.vertices.Length);
            QuadIs(mesh, 1, -2.5f, -5f, 7.5f, 5f, "second column");
            QuadIs(mesh, 2, 7.5f, -5f, 12.5f, 5f, "last column");
            UVsAre(mesh, 2, 0f, 0f, 0.5f, 1f, "last column");
            Object.DestroyImmediate(image.gameObject);
        }

        // A repeating texture of an unpacked sprite without border: one quad whose texture
        // coordinates cover 250 tiles.
        [Test]
        public void ATiledImageOfARepeatingTextureIsOneQuad()
        {
            Texture2D texture = ImageFixtures.NewTexture(8, 8);
            Assert.AreEqual(TextureWrapMode.Repeat, texture.wrapMode);
            Sprite sprite = ImageFixtures.NewSprite(texture, new Vector2(4f, 4f), Vector4.zero, 0, 100f);
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(1000f, 1000f), Image.ImageType.Tiled);
            Mesh mesh = image.Build();
            Assert.AreEqual(4, mesh.vertices.Length);
            QuadIs(mesh, 0, -500f, -500f, 500f, 500f, "quad");
            UVsAre(mesh, 0, 0f, 0f, 250f * 0.5f, 250f * 0.5f, "sprite's UVs (0.5 of the texture) times 250");
            Object.DestroyImmediate(image.gameObject);
        }

        // A 100 x 100 filled image (UVs 0..1): each row names its method, origin, amount and
        // direction and the vertices expected, quad by quad (x, y pairs).
        [TestCase(Image.FillMethod.FillHorizontal, 0, 0.5f, true, new[] {-50f, -50f, -50f, 50f, 0f, 50f, 0f, -50f})]
        [TestCase(Image.FillMethod.FillHorizontal, 1, 0.5f, true, new[] {0f, -50f, 0f, 50f, 50f, 50f, 50f, -50f})]
        [TestCase(Image.FillMethod.FillVertical, 1, 0.25f, true, new[] {-50f, 25f, -50f, 50f, 50f, 50f, 50f, 25f})]
        [TestCase(Image.FillMethod.Radial90, 0, 0.0005f, true, new float[0])]
        [TestCase(Image.FillMethod.Radial180, 2, 1f, false, new[] {-50f, -50f, -50f, 50f, 50f, 50f, 50f, -50f})]
        [TestCase(Image.FillMethod.Radial360, 0, 0.25f, true, new[] {-50f, -50f, -50f, 0f, 0f, 0f, 0f, -50f})]
        [TestCase(Image.FillMethod.Radial90, 0, 0.5f, true, new[] {-50f, -50f, -50f, 50f, 50f, 50f, 50f, 50f})]
        // An origin out of range through the property pivots on corner origin mod 4 (top right).
        [TestCase(Image.FillMethod.Radial90, 6, 0.5f, true, new[] {-50f, -50f, -50f, -50f, 50f, 50f, 50f, -50f})]
        public void AFilledImageShowsItsAmount(Image.FillMethod method, int origin, float amount, bool clockwise, float[] expected)
        {
            Sprite sprite = ImageFixtures.NewSprite(null, new Vector2(10f, 10f), Vector4.zero);
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(100f, 100f), Image.ImageType.Filled);
            image.fillMethod = method;
            image.fillOrigin = origin;
            image.fillAmount = amount;
            image.fillClockwise = clockwise;
            Mesh mesh = image.Build();
            Vector3[] vertices = mesh.vertices;
            Assert.AreEqual(expected.Length / 2, vertices.Length);
            for (int i = 0; i < vertices.Length; i++)
            {
                AreClose(expected[2 * i], vertices[i].x, "x of vertex " + i);
                AreClose(expected[2 * i + 1], vertices[i].y, "y of vertex " + i);
            }
            // The texture is cut like the positions: u = (x + 50) / 100.
            Vector2[] uv = mesh.uv;
            for (int i = 0; i < vertices.Length; i++)
                AreClose((vertices[i].x + 50f) / 100f, uv[i].x, "u of vertex " + i);
            Object.DestroyImmediate(image.gameObject);
        }

        // The sprite's 100 x 80 rectangle keeps 90 x 70 of it in the texture (padding 10 right and
        // top): drawn 200 x 160 from its lower-left corner, the quad spans 0..180 and 0..140.
        [Test]
        public void ASimpleImageLeavesOutThePadding()
        {
            Sprite sprite = ImageFixtures.NewSprite(null, new Vector2(100f, 80f), Vector4.zero, ImageFixtures.Packed, 100f, new Vector2(90f, 70f));
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(200f, 160f), Image.ImageType.Simple);
            Mesh mesh = image.Build();
            QuadIs(mesh, 0, -100f, -80f, -100f + 180f, -80f + 140f, "quad");
            image.preserveAspect = true;
            image.rectTransform.sizeDelta = new Vector2(400f, 160f);
            mesh = image.Build();
            // Fitted to 200 x 160 in the middle of 400 (centred pivot), then padded.
            QuadIs(mesh, 0, -100f, -80f, 80f, 60f, "fitted quad");
            Object.DestroyImmediate(image.gameObject);
        }
    }
}
