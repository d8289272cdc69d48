using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Which graphics belong to which canvas.
    public class GraphicRegistryTests
    {
        static Canvas NewCanvas(string name)
        {
            return new GameObject(name, typeof(RectTransform)).AddComponent<Canvas>();
        }

        // Disabled graphics: only the registry's own calls list them.
        static QuadGraphic Graphic(string name)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            gameObject.SetActive(false);
            return gameObject.AddComponent<QuadGraphic>();
        }

        [Test]
        public void ACanvasIsListedWhileItHasGraphics()
        {
            Canvas canvas = NewCanvas("Listed");
            QuadGraphic a = Graphic("a");
            QuadGraphic b = Graphic("b");
            IList<Graphic> empty = CanvasGraphicRegistry.GraphicsOfCanvas(canvas);
            Assert.AreEqual(0, empty.Count);
            CanvasGraphicRegistry.RegisterGraphic(canvas, a);
            CanvasGraphicRegistry.RegisterGraphic(canvas, a);
            CanvasGraphicRegistry.RegisterGraphic(canvas, b);
            IList<Graphic> graphics = CanvasGraphicRegistry.GraphicsOfCanvas(canvas);
            Assert.AreEqual(2, graphics.Count);
            Assert.AreSame(a, graphics[0]);
            Assert.IsTrue(graphics.IsReadOnly);
            Assert.Throws<NotSupportedException>(() => graphics.Add(b));

            CanvasGraphicRegistry.UnregisterGraphic(canvas, a);
            Assert.AreSame(b, CanvasGraphicRegistry.GraphicsOfCanvas(canvas)[0]);
            CanvasGraphicRegistry.UnregisterGraphic(canvas, a);
            CanvasGraphicRegistry.UnregisterGraphic(canvas, b);
            Assert.AreSame(empty, CanvasGraphicRegistry.GraphicsOfCanvas(canvas), "the canvas left: the shared empty list");
            CanvasGraphicRegistry.UnregisterGraphic(NewCanvas("Never"), a);
        }

        [Test]
        public void ADestroyedCanvasRegistersNothing()
        {
            Canvas gone = NewCanvas("Gone");
            Canvas live = NewCanvas("Live");
            QuadGraphic a = Graphic("a");
            Object.DestroyImmediate(gone.gameObject);
            CanvasGraphicRegistry.RegisterGraphic(gone, a);
            CanvasGraphicRegistry.RegisterGraphic(null, a);
            CanvasGraphicRegistry.UnregisterGraphic(null, a);
            Assert.AreSame(CanvasGraphicRegistry.GraphicsOfCanvas(live), CanvasGraphicRegistry.GraphicsOfCanvas(gone));
            Assert.AreEqual(0, CanvasGraphicRegistry.GraphicsOfCanvas(gone).Count);
        }
    }
}
