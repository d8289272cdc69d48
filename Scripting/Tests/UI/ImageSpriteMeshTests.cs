using System;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A simple image drawing its sprite's own mesh: the mesh is stretched from the sprite's bounds
    // over the rectangle (or over its aspect-fitted size), the sprite's pivot placed on the
    // rectangle's pivot; texture coordinates and triangles are the sprite's.
    public class ImageSpriteMeshTests
    {
        // 40 x 20 pixels at 100 per unit with the pivot a quarter in and a quarter down from the
        // top: the sprite's corners lie at x -0.1 and 0.3, y -0.15 and 0.05.
        static Sprite OffCentreSprite()
        {
            var rect = new Rect(0f, 0f, 40f, 20f);
            var pivot = new Vector2(0.25f, 0.75f);
            Vector4 border = Vector4.zero;
            var uvTransform = new Vector4(100f, 10f, 100f, 15f);
            return Graphics.NewSprite(ImageFixtures.NewTexture(64, 64), ref rect, ref pivot, 100f, ref border, ref rect, ref uvTransform, 0);
        }

        // Rectangle pivot and size, preserve aspect, and the corners the mesh must reach. A 2:1
        // sprite fitted into a square keeps the full width and half the height.
        [TestCase(0.5f, 0.5f, 200f, 100f, false, -100f, -50f, 100f, 50f)]
        [TestCase(0.5f, 0.5f, 200f, 200f, false, -100f, -100f, 100f, 100f)]
        [TestCase(0f, 0f, 200f, 200f, true, 0f, 0f, 200f, 100f)]
        [TestCase(1f, 1f, 100f, 100f, true, -100f, -50f, 0f, 0f)]
        public void TheSpriteMeshSpansTheDrawnRectangle(float pivotX, float pivotY, float width, float height, bool preserve,
            float left, float bottom, float right, float top)
        {
            Sprite sprite = OffCentreSprite();
            Assert.AreEqual(new Vector2(10f, 15f), sprite.pivot, "the sprite's pivot in pixels");
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(width, height), Image.ImageType.Simple);
            image.rectTransform.pivot = new Vector2(pivotX, pivotY);
            image.useSpriteMesh = true;
            image.preserveAspect = preserve;
            image.color = new Color(1f, 0f, 1f, 1f);
            Mesh mesh = image.Build();

            Vector2[] spriteVertices = sprite.vertices;
            Vector2[] spriteUVs = sprite.uv;
            Vector3[] vertices = mesh.vertices;
            Vector2[] uvs = mesh.uv;
            Color32[] colours = mesh.colors32;
            Assert.AreEqual(spriteVertices.Length, vertices.Length, "one vertex per sprite vertex");
            for (int i = 0; i < vertices.Length; i++)
            {
                string what = "vertex " + i;
                Close(spriteVertices[i].x < 0.1f ? left : right, vertices[i].x, what + " x");
                Close(spriteVertices[i].y < -0.05f ? bottom : top, vertices[i].y, what + " y");
                Assert.AreEqual(0f, vertices[i].z, what + " z");
                Assert.AreEqual(spriteUVs[i], uvs[i], what + " uv");
                Assert.AreEqual(new Color32(255, 0, 255, 255), colours[i], what + " colour");
            }
            int[] triangles = mesh.GetIndices(0);
            ushort[] spriteTriangles = sprite.triangles;
            Assert.AreEqual(spriteTriangles.Length, triangles.Length, "the sprite's triangles");
            for (int i = 0; i < triangles.Length; i++)
                Assert.AreEqual((int)spriteTriangles[i], triangles[i], "index " + i);
            Object.DestroyImmediate(image.gameObject);
        }

        // The sprite's texture coordinates are its part of the texture: 40 x 20 pixels of a 64 x 64
        // texture from the corner.
        [Test]
        public void TheSpriteMeshTakesTheSpritesPartOfTheTexture()
        {
            Sprite sprite = OffCentreSprite();
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(80f, 40f), Image.ImageType.Simple);
            image.useSpriteMesh = true;
            Mesh mesh = image.Build();
            Vector3[] vertices = mesh.vertices;
            Vector2[] uvs = mesh.uv;
            for (int i = 0; i < vertices.Length; i++)
            {
                Close(vertices[i].x < 0f ? 0f : 40f / 64f, uvs[i].x, "vertex " + i + " u");
                Close(vertices[i].y < 0f ? 0f : 20f / 64f, uvs[i].y, "vertex " + i + " v");
            }
            Object.DestroyImmediate(image.gameObject);
        }

        static void Close(float expected, float actual, string what)
        {
            Assert.IsTrue(Math.Abs(expected - actual) < 1e-3f, what + ": expected " + expected + ", got " + actual);
        }
    }
}
