using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The sprite renderer's size, tint and sprite swaps, the sprite's texture-rectangle rule and
    // minimum size, and the trail's points and gradient, on real native renderers and sprites.
    public class RendererSpriteTests
    {
        const int Packed = 1 << 0;
        const int RectanglePacking = 1 << 1;
        const string TextureRectReader = "KestuEngine.Sprite:GetTextureRect";

        // A sprite of width x height pixels at the given pixels per unit, its texture part at (64, 32).
        static Sprite NewSprite(float width, float height, float pixelsPerUnit, int settings, Vector4 border)
        {
            var rect = new Rect(0, 0, width, height);
            var pivot = new Vector2(0.5f, 0.5f);
            var textureRect = new Rect(64, 32, width, height);
            var uvTransform = new Vector4(pixelsPerUnit, 0, pixelsPerUnit, 0);
            return Graphics.NewSprite(null, ref rect, ref pivot, pixelsPerUnit, ref border, ref textureRect, ref uvTransform, settings);
        }

        static Sprite NewSprite(float width, float height, float pixelsPerUnit)
        {
            return NewSprite(width, height, pixelsPerUnit, 0, new Vector4(0, 0, 0, 0));
        }

        static void AreEqual(Vector2 expected, Vector2 actual, string what)
        {
            Assert.AreEqualBits(expected.x, actual.x, what + " x");
            Assert.AreEqualBits(expected.y, actual.y, what + " y");
        }

        // Packed with packing mode 0 is tight: no rectangle, and the reader is not asked.
        [TestCase(0, 64f, 1L)]
        [TestCase(Packed, 0f, 0L)]
        [TestCase(Packed | RectanglePacking, 64f, 1L)]
        public void OnlyATightlyPackedSpriteHasNoTextureRect(int settings, float x, long reads)
        {
            Sprite sprite = NewSprite(32, 16, 16, settings, new Vector4(0, 0, 0, 0));
            long before = Calls.Count(TextureRectReader);
            Rect rect = sprite.textureRect;
            Assert.AreEqual(reads, Calls.Count(TextureRectReader) - before, "texture rectangle reads");
            Assert.AreEqualBits(x, rect.x);
            Assert.AreEqualBits(x == 0f ? 0f : 16f, rect.height);
        }

        [Test]
        public void TheMinimumSizeIsLeftPlusRightAndBottomPlusTop()
        {
            Sprite sprite = NewSprite(32, 16, 16, 0, new Vector4(2, 3, 4, 5));
            AreEqual(new Vector2(6, 8), SpriteDataUtility.GetMinSize(sprite), "min size");
            Action[] nullQueries =
            {
                () => SpriteDataUtility.GetMinSize(null), () => SpriteDataUtility.GetInnerUV(null),
                () => SpriteDataUtility.GetOuterUV(null), () => SpriteDataUtility.GetPadding(null),
            };
            foreach (Action query in nullQueries)
                Assert.Throws<NullReferenceException>(query);
        }

        [Test]
        public void TheFirstSpriteSetsTheSizeAndLaterSwapsKeepIt()
        {
            SpriteRenderer renderer = new GameObject("Sized").AddComponent<SpriteRenderer>();
            AreEqual(new Vector2(1, 1), renderer.size, "a new renderer");
            Sprite wide = NewSprite(64, 32, 32);
            Sprite tall = NewSprite(10, 40, 20);

            renderer.sprite = wide;
            Assert.AreSame(wide, renderer.sprite);
            AreEqual(new Vector2(2, 1), renderer.size, "rect over pixels per unit");
            renderer.size = new Vector2(5, 3);
            renderer.sprite = wide;
            AreEqual(new Vector2(5, 3), renderer.size, "the same sprite again");
            renderer.sprite = tall;
            AreEqual(new Vector2(5, 3), renderer.size, "another sprite");

            // Without a sprite the next one counts as the first.
            renderer.sprite = null;
            Assert.IsNull(renderer.sprite);
            renderer.sprite = tall;
            AreEqual(new Vector2(0.5f, 2), renderer.size, "after none");
            Assert.LogIsEmpty();
        }

        [Test]
        public void TheTintAndSizeAreStoredAsGiven()
        {
            SpriteRenderer renderer = new GameObject("Tinted").AddComponent<SpriteRenderer>();
            Color white = renderer.color;
            Assert.AreEqual(new Color(1, 1, 1, 1), white);
            renderer.color = new Color(0.25f, -1f, 2f, 0.5f);
            Color tint = renderer.color;
            Assert.AreEqual(new[] { 0.25f, -1f, 2f, 0.5f }, new[] { tint.r, tint.g, tint.b, tint.a });
            renderer.size = new Vector2(-2, 1e30f);
            AreEqual(new Vector2(-2, 1e30f), renderer.size, "no checks");

            Object.DestroyImmediate(renderer);
            Assert.Throws<NullReferenceException>(() => renderer.color = white);
            Assert.Throws<NullReferenceException>(() => { Vector2 size = renderer.size; });
            Assert.Throws<NullReferenceException>(() => renderer.sprite = null);
        }

        [Test]
        public void TrailPointsOutOfRangeAreLoggedAndGiveTheZeroVector()
        {
            TrailRenderer trail = new GameObject("Trail").AddComponent<TrailRenderer>();
            Assert.AreEqual(0, trail.positionCount);
            foreach (int index in new[] { -1, trail.positionCount, int.MaxValue })
            {
                Vector3 point = trail.GetPosition(index);
                Assert.AreEqual(Vector3.zero, point);
                Assert.LogContains("TrailRenderer.GetPosition index out of bounds!");
                trail.SetPosition(index, new Vector3(1, 2, 3));
                Assert.LogContains("TrailRenderer.SetPosition index out of bounds!");
            }
            trail.Clear();
            Assert.AreEqual(0, trail.positionCount);
            Assert.LogIsEmpty();
        }

        [Test]
        public void ATrailStartsWithItsDefaultsAndTheEndWidthKeepsTheStartWidth()
        {
            TrailRenderer trail = new GameObject("Trail").AddComponent<TrailRenderer>();
            Assert.AreEqual(new[] { 5f, 0.1f, 1f, 1f }, new[] { trail.time, trail.minVertexDistance, trail.startWidth, trail.endWidth });
            trail.endWidth = 0.25f;
            Assert.AreEqual(new[] { 1f, 0.25f }, new[] { trail.startWidth, trail.endWidth });
            trail.endWidth = 3f;
            Assert.AreEqual(new[] { 1f, 3f }, new[] { trail.startWidth, trail.endWidth });
            Object.DestroyImmediate(trail.gameObject);
            Assert.Throws<NullReferenceException>(() => { float width = trail.endWidth; });
        }

        [Test]
        public void ATrailRecordsWhereItsObjectMovedBeforeAPositionIsEdited()
        {
            TrailRenderer trail = new GameObject("Trail").AddComponent<TrailRenderer>();
            trail.transform.position = new Vector3(1, 0, 0);
            trail.SetPosition(2, Vector3.zero);
            Assert.LogContains("TrailRenderer.SetPosition index out of bounds!");
            Assert.AreEqual(2, trail.positionCount, "the move was recorded before the edit: where it started, where it went");
            Assert.AreEqual(Vector3.zero, trail.GetPosition(0));
            Assert.AreEqual(new Vector3(1, 0, 0), trail.GetPosition(1));
            trail.transform.position = new Vector3(3, 0, 0);
            trail.SetPosition(0, new Vector3(0, 7, 0));
            trail.emitting = false;
            trail.transform.position = new Vector3(3.05f, 0, 0);
            trail.SetPosition(3, Vector3.zero);
            Assert.LogContains("TrailRenderer.SetPosition index out of bounds!");
            Assert.AreEqual(3, trail.positionCount, "within the minimum distance nothing more is recorded");
            Assert.AreEqual(new Vector3(0, 7, 0), trail.GetPosition(0), "index 0 is the oldest");
            Assert.AreEqual(new Vector3(3, 0, 0), trail.GetPosition(2));
            trail.Clear();
            Assert.AreEqual(0, trail.positionCount);
            Assert.LogIsEmpty();
        }

        [Test]
        public void TheTrailGradientIsCopiedBothWaysAndNullNamesTheCurve()
        {
            TrailRenderer trail = new GameObject("Trail").AddComponent<TrailRenderer>();
            var gradient = new Gradient();
            gradient.colorKeys = new[] { new GradientColorKey(new Color(1, 0, 0, 1), 0), new GradientColorKey(new Color(0, 0, 1, 1), 1) };
            trail.colorGradient = gradient;
            Gradient copy = trail.colorGradient;
            Assert.AreNotSame(copy, trail.colorGradient);
            Assert.AreEqual(2, copy.colorKeys.Length);
            copy.colorKeys = new[] { new GradientColorKey(new Color(0, 1, 0, 1), 0.5f) };
            Assert.AreEqual(2, trail.colorGradient.colorKeys.Length, "changing a copy leaves the trail");

            ArgumentNullException error = Assert.Throws<ArgumentNullException>(() => trail.colorGradient = null);
            Assert.AreEqual("curve", error.ParamName);
            Assert.AreEqual(2, trail.colorGradient.colorKeys.Length);
        }

        // The player draws no gizmos: the calls are taken and do nothing.
        [Test]
        public void GizmosDrawNothingInThePlayer()
        {
            Gizmos.color = new Color(1, 0, 0, 1);
            Gizmos.DrawLine(Vector3.zero, new Vector3(float.NaN, 1, 1));
            Gizmos.DrawSphere(Vector3.one, float.PositiveInfinity);
            Assert.LogIsEmpty();
        }
    }
}
