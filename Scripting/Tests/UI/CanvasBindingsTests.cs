using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The canvas bindings against their edge cases, on the native canvas objects.
    public class CanvasBindings
    {
        [Test]
        public void Table()
        {
            var root = new GameObject("Root", typeof(RectTransform)).AddComponent<Canvas>();
            root.renderMode = RenderMode.ScreenSpaceOverlay;
            try
            {
                // The sorting order is a signed 16-bit value.
                int[][] orders = {new[] {40000, -25536}, new[] {65536 + 7, 7}, new[] {-32769, 32767}, new[] {int.MinValue, 0}};
                foreach (int[] order in orders)
                {
                    root.sortingOrder = order[0];
                    Assert.AreEqual(order[1], root.sortingOrder, "sorting order " + order[0]);
                }

                // The scale factor stays at 0.0001 or above; NaN changes nothing.
                float[][] scales = {new[] {2f, 2f}, new[] {float.NaN, 2f}, new[] {0f, 1e-4f}, new[] {-3f, 1e-4f}, new[] {float.PositiveInfinity, float.PositiveInfinity}};
                foreach (float[] scale in scales)
                {
                    root.scaleFactor = scale[0];
                    Assert.AreEqual(scale[1], root.scaleFactor, "scale factor " + scale[0]);
                }
                root.scaleFactor = 1f;

                var graphic = new GameObject("Graphic", typeof(RectTransform));
                graphic.transform.SetParent(root.transform, false);
                CanvasRenderer renderer = graphic.AddComponent<CanvasRenderer>();
                var material = new Material(Graphics.NewShader(new string[0]));

                // Indices below 0 or not below the count are refused with the error and change nothing.
                renderer.materialCount = 2;
                renderer.popMaterialCount = 1;
                Log.Drain();
                foreach (int index in new[] {2, -1, int.MinValue, int.MaxValue})
                {
                    renderer.SetMaterial(material, index);
                    renderer.SetPopMaterial(material, index < 0 ? index : 1);
                }
                Assert.AreEqual(8, Array.FindAll(Log.Drain(), e => e.message == "Failed setting material. Index is out of bounds.").Length);
                for (int i = 0; i < 2; ++i)
                    Assert.IsNull(CanvasObjects.MaterialOf(renderer, i, false));
                Assert.IsNull(CanvasObjects.MaterialOf(renderer, 0, true));
                Assert.AreEqual(2, renderer.materialCount);
                renderer.SetMaterial(material, 1);
                Assert.AreEqual(material, CanvasObjects.MaterialOf(renderer, 1, false));
                Assert.LogIsEmpty();

                // A negative count is an empty list; the list holds 65535 at most.
                int[][] counts = {new[] {-5, 0}, new[] {3, 3}, new[] {int.MinValue, 0}, new[] {70000, 65535}};
                foreach (int[] count in counts)
                {
                    renderer.materialCount = count[0];
                    Assert.AreEqual(count[1], renderer.materialCount, "material count " + count[0]);
                }

                // Clear on a white renderer leaves white and still marks the renderer changed.
                renderer.SetColor(Color.white);
                Engine.StepFrames(1);
                Assert.AreEqual(0, CanvasObjects.DirtyFlagsOf(renderer));
                renderer.Clear();
                Assert.IsTrue(CanvasObjects.DirtyFlagsOf(renderer) > 0, "marked changed");
                Assert.AreEqual(Color.white, renderer.GetColor());
                Assert.AreEqual(0, renderer.materialCount);
                // Setting the colour it already has marks it changed too.
                Engine.StepFrames(1);
                renderer.SetColor(Color.white);
                Assert.IsTrue(CanvasObjects.DirtyFlagsOf(renderer) > 0, "marked changed");
            }
            finally
            {
                Object.DestroyImmediate(root.gameObject);
            }
        }
    }
}
