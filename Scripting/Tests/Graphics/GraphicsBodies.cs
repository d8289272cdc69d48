using System;
using System.Reflection;
using KestuEngine;
using KestuEngine.Experimental.Rendering;
using KestuEngine.Playables;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The graphics bodies' own rules, through the real internal calls on real native objects:
    // compressed formats, render-texture depth, the sort axis, 16-bit sorting orders, stale
    // playable handles, trail widths and sprite pivots; and the arguments they refuse.
    public class GraphicsBodies
    {
        [Test]
        public void PureLogic()
        {
            Assert.IsFalse(GraphicsFormatUtility.IsCompressedTextureFormat((TextureFormat)13));
            Assert.IsTrue(GraphicsFormatUtility.IsCompressedTextureFormat((TextureFormat)24));

            var texture = new RenderTexture(8, 8, 0);
            foreach (int[] bitsAndFormat in new[] { new[] { 16, 1 }, new[] { 24, 2 }, new[] { 0, 0 }, new[] { 1, 1 }, new[] { -5, 0 } })
            {
                texture.depth = bitsAndFormat[0];
                Assert.AreEqual(bitsAndFormat[1], Graphics.RenderTextureFields(texture)[5], "depth " + bitsAndFormat[0]);
            }

            Camera camera = new GameObject("Sort").AddComponent<Camera>();
            var axes = new[] { new[] { Vector3.zero, new Vector3(0, 0, 1) }, new[] { new Vector3(0, 2, 0), new Vector3(0, 1, 0) },
                new[] { new Vector3(0, 0, 1e-6f), new Vector3(0, 0, 1) } };
            foreach (Vector3[] axis in axes)
            {
                camera.transparencySortAxis = axis[0];
                Vector3 stored;
                bool implicitSettings;
                GraphicsBodyProbes.SortAxis(camera, out stored, out implicitSettings);
                Assert.AreEqual(axis[1], stored, "axis " + axis[0]);
                Assert.IsFalse(implicitSettings);
            }

            SpriteRenderer renderer = new GameObject("Order").AddComponent<SpriteRenderer>();
            foreach (int[] order in new[] { new[] { 40000, -25536 }, new[] { 32767, 32767 }, new[] { -32769, 32767 }, new[] { -1, -1 } })
            {
                renderer.sortingOrder = order[0];
                Assert.AreEqual(order[1], renderer.sortingOrder, "order " + order[0]);
            }

            PlayableHandle handle;
            Engine.NewPlayable(0, out handle);
            Assert.IsTrue(handle.IsValid());
            object boxed = handle;
            FieldInfo version = typeof(PlayableHandle).GetField("m_Version", BindingFlags.NonPublic | BindingFlags.Instance);
            version.SetValue(boxed, (int)version.GetValue(boxed) + 2);
            var advanced = (PlayableHandle)boxed;
            Assert.IsFalse(advanced.IsValid());
            Assert.AreEqual("The Playable is invalid. It has either been Disposed or was never created.",
                Assert.Throws<ArgumentException>(() => advanced.GetPlayableType()).Message);
            Assert.AreEqual("The Playable is null.", Assert.Throws<ArgumentNullException>(() => PlayableHandle.Null.GetPlayableType()).ParamName);

            TrailRenderer trail = new GameObject("Widths").AddComponent<TrailRenderer>();
            GraphicsBodyProbes.SetTrailWidths(trail, 2f, new[] { 1f, 0.5f });
            Assert.AreEqual(new[] { 2f, 1f }, new[] { trail.startWidth, trail.endWidth });
            trail.endWidth = 3f;
            Assert.AreEqual(new[] { 1f, 1.5f }, GraphicsBodyProbes.TrailWidthKeys(trail));
            Assert.AreEqual(new[] { 2f, 3f }, new[] { trail.startWidth, trail.endWidth });
            GraphicsBodyProbes.SetTrailWidths(trail, 2f, new[] { 1f });
            trail.endWidth = 3f;
            Assert.AreEqual(new[] { 1f, 1.5f }, GraphicsBodyProbes.TrailWidthKeys(trail), "a lone key gets a second at time 1");

            var rect = new Rect(0, 0, 64, 32);
            var pivot = new Vector2(0.5f, 0.25f);
            var border = new Vector4(0, 0, 0, 0);
            var uvTransform = new Vector4(100, 0, 100, 0);
            Sprite sprite = Graphics.NewSprite(null, ref rect, ref pivot, 100f, ref border, ref rect, ref uvTransform, 0);
            Assert.AreEqual(new Vector2(32, 8), sprite.pivot);
        }

        [Test]
        public void Arguments()
        {
            new GameObject("Listed").AddComponent<Camera>();
            MethodInfo impl = typeof(Camera).GetMethod("GetAllCamerasImpl", BindingFlags.NonPublic | BindingFlags.Static);
            var error = Assert.Throws<TargetInvocationException>(() => impl.Invoke(null, new object[] { null }));
            Assert.AreEqual("cam", ((ArgumentNullException)error.InnerException).ParamName);

            TrailRenderer trail = new GameObject("Gradient").AddComponent<TrailRenderer>();
            Assert.AreEqual("curve", Assert.Throws<ArgumentNullException>(() => trail.colorGradient = null).ParamName);

            Shader shader = Graphics.NewShader(new string[0]);
            Object.DestroyImmediate(shader);
            Assert.AreEqual("shader", Assert.Throws<ArgumentNullException>(() => new Material(shader)).ParamName);
            Assert.AreEqual("shader", Assert.Throws<ArgumentNullException>(() => new Material((Shader)null)).ParamName);
        }
    }
}
