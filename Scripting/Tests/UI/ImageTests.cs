using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.UI;
using KestuEngine.Z2I;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The image component: its settings, sizes, alpha hit test and late atlas binding.
    public class ImageTests
    {
        static void AreClose(float expected, float actual, string what)
        {
            Assert.IsTrue(Math.Abs(expected - actual) < 1e-3f, what + ": expected " + expected + ", got " + actual);
        }

        [Test]
        public void SettingTheFillMethodStartsFromOriginZero()
        {
            ProbeImage image = ImageFixtures.NewImage(null, new Vector2(10f, 10f), Image.ImageType.Filled);
            image.fillOrigin = 3;
            image.fillMethod = Image.FillMethod.Radial360;
            Assert.AreEqual(3, image.fillOrigin, "the same method is no change");
            image.fillMethod = Image.FillMethod.Radial90;
            Assert.AreEqual(0, image.fillOrigin);
            image.fillAmount = 7f;
            Assert.AreEqual(1f, image.fillAmount);
            image.fillAmount = -2f;
            Assert.AreEqual(0f, image.fillAmount);
            image.fillOrigin = 9;
            Assert.AreEqual(9, image.fillOrigin, "the property keeps what it is given");
            Object.DestroyImmediate(image.gameObject);
        }

        // Stored data under the former sprite name, and fill settings repaired after loading.
        [TestCase(0, 2, 0)]
        [TestCase(1, 1, 1)]
        [TestCase(2, 3, 3)]
        [TestCase(4, 4, 0)]
        [TestCase(3, -1, 0)]
        public void LoadingRepairsTheFillOrigin(int method, int storedOrigin, int loadedOrigin)
        {
            ProbeImage image = ImageFixtures.NewImage(null, new Vector2(10f, 10f), Image.ImageType.Filled);
            JsonUtility.FromJsonOverwrite("{\"m_FillMethod\":" + method + ",\"m_FillOrigin\":" + storedOrigin + ",\"m_FillAmount\":3.5}", image);
            Assert.AreEqual(loadedOrigin, image.fillOrigin);
            Assert.AreEqual(1f, image.fillAmount);
            Object.DestroyImmediate(image.gameObject);
        }

        [Test]
        public void TheOverrideSpriteIsShownWhileSet()
        {
            Sprite own = ImageFixtures.NewSprite(null, new Vector2(10f, 10f), Vector4.zero);
            Sprite other = ImageFixtures.NewSprite(null, new Vector2(20f, 20f), new Vector4(1f, 2f, 3f, 4f));
            ProbeImage image = ImageFixtures.NewImage(own, new Vector2(10f, 10f), Image.ImageType.Sliced);
            Assert.AreSame(own, image.overrideSprite);
            Assert.IsFalse(image.hasBorder);
            image.overrideSprite = other;
            Assert.AreSame(other, image.overrideSprite);
            Assert.AreSame(own, image.sprite);
            Assert.IsTrue(image.hasBorder);
            AreClose(4f, image.PreferredWidth, "sliced: the borders left and right");
            AreClose(6f, image.PreferredHeight, "sliced: the borders bottom and top");
            image.overrideSprite = null;
            Assert.AreSame(own, image.overrideSprite);
            Object.DestroyImmediate(image.gameObject);
        }

        // A 200-pixel-per-unit sprite on a canvas of reference 100: 2 pixels per unit, so the
        // native size of a 64 x 32 sprite is 32 x 16, with the anchors collapsed to the minimum.
        [Test]
        public void TheNativeSizeFollowsThePixelsPerUnit()
        {
            Canvas canvas = new GameObject("Canvas", typeof(RectTransform)).AddComponent<Canvas>();
            Sprite sprite = ImageFixtures.NewSprite(null, new Vector2(64f, 32f), Vector4.zero, 0, 200f);
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(5f, 5f), Image.ImageType.Simple);
            image.transform.SetParent(canvas.transform, false);
            image.rectTransform.anchorMin = new Vector2(0.1f, 0.2f);
            image.rectTransform.anchorMax = new Vector2(0.9f, 0.8f);
            Assert.AreEqual(2f, image.pixelsPerUnit);
            AreClose(32f, image.PreferredWidth, "preferred width");
            image.ApplyNativeSize();
            Assert.AreEqual(new Vector2(0.1f, 0.2f), image.rectTransform.anchorMax);
            Assert.AreEqual(new Vector2(32f, 16f), image.rectTransform.sizeDelta);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // Thresholds 0 and below accept, above 1 refuse, without reading the texture.
        [TestCase(0f, true)]
        [TestCase(-1f, true)]
        [TestCase(1.5f, false)]
        public void ThresholdsOutsideTheRangeDecideAlone(float threshold, bool accepted)
        {
            Sprite sprite = ImageFixtures.NewSprite(null, new Vector2(10f, 10f), Vector4.zero);
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(10f, 10f), Image.ImageType.Simple);
            image.alphaHitTestMinimumThreshold = threshold;
            Assert.AreEqual(accepted, image.AcceptsScreenPoint(Vector2.zero, null));
#pragma warning disable 618
            AreClose(1f - threshold, image.eventAlphaThreshold, "the older threshold");
#pragma warning restore 618
            Object.DestroyImmediate(image.gameObject);
        }

        // A 4 x 4 sprite whose right half is transparent, drawn 40 x 40 at the origin (centred):
        // threshold 1 still samples; the alpha of the sampled pixel decides.
        [TestCase(Image.ImageType.Simple, -10f, true)]
        [TestCase(Image.ImageType.Simple, 15f, false)]
        [TestCase(Image.ImageType.Sliced, -19f, true)]
        [TestCase(Image.ImageType.Sliced, 19f, false)]
        public void TheAlphaHitTestSamplesTheSprite(Image.ImageType type, float x, bool accepted)
        {
            Texture2D texture = ImageFixtures.NewTexture(4, 4);
            for (int row = 0; row < 4; row++)
                for (int column = 0; column < 4; column++)
                    texture.SetPixel(column, row, column < 2 ? Color.white : new Color(1f, 1f, 1f, 0f));
            texture.Apply();
            Sprite sprite = ImageFixtures.NewSprite(texture, new Vector2(4f, 4f), new Vector4(1f, 1f, 1f, 1f));
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(40f, 40f), type);
            image.alphaHitTestMinimumThreshold = 1f;
            Assert.AreEqual(accepted, image.AcceptsScreenPoint(new Vector2(x, 0f), null));
            Object.DestroyImmediate(image.gameObject);
        }

        // A sprite whose texture is not readable: an error naming the cause, and the raycast passes.
        [Test]
        public void AnUnreadableTextureLogsAndAccepts()
        {
            Texture2D texture = ImageFixtures.NewTexture(4, 4);
            texture.Apply(false, true);
            Sprite sprite = ImageFixtures.NewSprite(texture, new Vector2(4f, 4f), Vector4.zero);
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(40f, 40f), Image.ImageType.Simple);
            image.alphaHitTestMinimumThreshold = 0.5f;
            Log.Drain();
            Assert.IsTrue(image.AcceptsScreenPoint(Vector2.zero, null));
            Assert.IsTrue(image.AcceptsScreenPoint(Vector2.zero, null));
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(2, entries.Length, "one error per test");
            Assert.IsTrue(entries[0].message.StartsWith("The image's alpha hit test needs a readable texture: "), entries[0].message);
            Object.DestroyImmediate(image.gameObject);
        }

        // The images waiting for an atlas are listed for the process: each image once, and only
        // while enabled, so that a destroyed image has always left the list (a sprite swapped on
        // a waiting image, or given to a disabled one, left it there for good).
        [Test]
        public void DestroyedImagesLeaveTheImagesWaitingForAnAtlas()
        {
            const BindingFlags statics = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;
            var waiting = (System.Collections.IList)typeof(Image).GetField("m_TrackedTexturelessImages", statics).GetValue(null);
            int before = waiting.Count;
            Sprite first = Atlases.NewSprite("First", new[] {"icons"}, 3);
            Sprite second = Atlases.NewSprite("Second", new[] {"icons"}, 4);
            ProbeImage swapped = ImageFixtures.NewImage(first, new Vector2(10f, 10f), Image.ImageType.Simple);
            swapped.overrideSprite = second;
            swapped.sprite = second;
            Assert.AreEqual(before + 1, waiting.Count, "a waiting image is listed once");

            ProbeImage disabled = ImageFixtures.NewImage(null, new Vector2(10f, 10f), Image.ImageType.Simple);
            disabled.enabled = false;
            disabled.sprite = first;
            Assert.AreEqual(before + 1, waiting.Count, "a disabled image waits from its enabling on");
            disabled.enabled = true;
            Assert.AreEqual(before + 2, waiting.Count);
            disabled.enabled = false;
            disabled.overrideSprite = second;
            Object.DestroyImmediate(swapped.gameObject);
            Object.DestroyImmediate(disabled.gameObject);
            Assert.AreEqual(before, waiting.Count, "the destroyed images are gone from the list");
            Atlases.Reset();
        }

        // An image whose sprite has no texture yet waits for an atlas that can bind it, and is
        // marked dirty once when one is registered through the engine's atlas manager.
        [Test]
        public void ATexturelessImageRebuildsWhenItsAtlasArrives()
        {
            const BindingFlags statics = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;
            // The atlas tests empty the manager's listeners: start from no subscription.
            typeof(SpriteAtlasManager).GetField("onAtlasRegistered", statics).SetValue(null, null);
            typeof(Image).GetField("s_Initialized", statics).SetValue(null, false);
            Atlases.Reset();
            MethodInfo register = typeof(SpriteAtlasManager).GetMethod("Register", statics);

            Sprite sprite = Atlases.NewSprite("Waiting", new[] {"icons"}, 3);
            Assert.IsNull(sprite.texture);
            ProbeImage image = ImageFixtures.NewImage(sprite, new Vector2(10f, 10f), Image.ImageType.Simple);
            int marks = 0;
            image.RegisterDirtyVerticesCallback(() => marks++);
            register.Invoke(null, new object[] {Atlases.NewAtlas("other", 5)});
            Assert.AreEqual(0, marks, "an atlas without the sprite binds nothing");
            register.Invoke(null, new object[] {Atlases.NewAtlas("icons", 3)});
            Assert.AreEqual(1, marks);
            register.Invoke(null, new object[] {Atlases.NewAtlas("icons", 3)});
            Assert.AreEqual(1, marks, "the image is no longer tracked");
            Object.DestroyImmediate(image.gameObject);
            Atlases.Reset();
        }
    }
}
