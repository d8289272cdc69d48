using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A graphic raycaster whose platform reports the pointer on a display the test chooses.
    public class DisplayedGraphicRaycaster : GraphicRaycaster
    {
        public Vector3 relative;

        protected internal override Vector3 DisplayRelativePosition(Vector2 pointer)
        {
            return relative;
        }
    }

    // The graphic raycaster over canvases of the host's 1000 x 500 screen: an overlay canvas
    // covers the screen, so a graphic at its centre of 100 x 100 spans 450..550 and 200..300.
    public class GraphicRaycasterTests
    {
        static Canvas NewCanvas(out DisplayedGraphicRaycaster raycaster)
        {
            var canvasObject = new GameObject("Canvas", typeof(RectTransform));
            Canvas canvas = canvasObject.AddComponent<Canvas>();
            canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            raycaster = canvasObject.AddComponent<DisplayedGraphicRaycaster>();
            return canvas;
        }

        static QuadGraphic NewGraphic(string name, Transform parent, Vector2 size)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            gameObject.transform.SetParent(parent, false);
            ((RectTransform)gameObject.transform).sizeDelta = size;
            gameObject.AddComponent<CanvasRenderer>();
            return gameObject.AddComponent<QuadGraphic>();
        }

        static List<RaycastResult> Cast(UIRaycaster raycaster, Vector2 screen)
        {
            var hits = new List<RaycastResult> {new RaycastResult()};
            raycaster.Cast(new PointerEventArgs(null) {pointerPosition = screen}, hits);
            hits.RemoveAt(0);
            return hits;
        }

        static string[] Names(List<RaycastResult> hits)
        {
            var names = new List<string>();
            foreach (RaycastResult hit in hits)
                names.Add(hit.gameObject.name);
            return names.ToArray();
        }

        // Deeper graphics (drawn later) come first; their indices are the append positions. A
        // graphic not drawn yet (depth -1), one that takes no raycasts and one not under the
        // pointer are not hit.
        [Test]
        public void AnOverlayCanvasHitsItsGraphicsDeepestFirst()
        {
            DisplayedGraphicRaycaster raycaster;
            Canvas canvas = NewCanvas(out raycaster);
            canvas.sortingOrder = 5;
            QuadGraphic back = NewGraphic("Back", canvas.transform, new Vector2(100f, 100f));
            NewGraphic("Elsewhere", canvas.transform, new Vector2(10f, 10f)).rectTransform.anchoredPosition = new Vector2(300f, 0f);
            NewGraphic("Deaf", canvas.transform, new Vector2(100f, 100f)).raycastTarget = false;
            QuadGraphic front = NewGraphic("Front", canvas.transform, new Vector2(50f, 50f));
            Engine.StepFrames(1);
            NewGraphic("Undrawn", canvas.transform, new Vector2(100f, 100f));
            Assert.AreEqual(-1, CanvasGraphicRegistry.GraphicsOfCanvas(canvas)[4].depth);

            Assert.IsNull(raycaster.raycastCamera);
            Assert.AreEqual(5, raycaster.sortOrderPriority);
            Assert.AreEqual(canvas.rootCanvas.renderOrder, raycaster.renderOrderPriority);
            List<RaycastResult> hits = Cast(raycaster, new Vector2(510f, 260f));
            Assert.AreEqual(new[] {"Front", "Back"}, Names(hits));
            Assert.IsTrue(front.depth > back.depth);
            Assert.AreEqual(new[] {1f, 2f}, new[] {hits[0].hitIndex, hits[1].hitIndex});
            Assert.AreEqual(new[] {front.depth, back.depth}, new[] {hits[0].hitDepth, hits[1].hitDepth});
            Assert.AreEqual(0f, hits[0].hitDistance);
            Assert.AreEqual(5, hits[0].hitSortingOrder);
            Assert.AreEqual(new Vector2(510f, 260f), hits[0].hitScreenPosition);
            Assert.AreSame(raycaster, hits[0].raycaster);
            Assert.AreEqual(new[] {"Back"}, Names(Cast(raycaster, new Vector2(460f, 210f))));
            Assert.AreEqual(0, Cast(raycaster, new Vector2(1010f, 260f)).Count, "outside the screen");
            Object.DestroyImmediate(canvas.gameObject);
        }

        // Display information decides the display; a zero position means none is known.
        [TestCase(0f, 0f, 0f, 1)]
        [TestCase(500f, 250f, 0f, 1)]
        [TestCase(500f, 250f, 1f, 0)]
        public void APointerOnAnotherDisplayHitsNothing(float x, float y, float display, int expected)
        {
            DisplayedGraphicRaycaster raycaster;
            Canvas canvas = NewCanvas(out raycaster);
            NewGraphic("Graphic", canvas.transform, new Vector2(100f, 100f));
            Engine.StepFrames(1);
            raycaster.relative = new Vector3(x, y, display);
            Assert.AreEqual(expected, Cast(raycaster, new Vector2(500f, 250f)).Count);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // Turned 180 degrees about y, the graphic faces away from the screen.
        [Test]
        public void AReversedGraphicIsSkippedWhileIgnored()
        {
            DisplayedGraphicRaycaster raycaster;
            Canvas canvas = NewCanvas(out raycaster);
            QuadGraphic graphic = NewGraphic("Graphic", canvas.transform, new Vector2(100f, 100f));
            graphic.transform.localRotation = Quaternion.Euler(0f, 180f, 0f);
            Engine.StepFrames(1);
            Assert.IsTrue(raycaster.ignoreReversedGraphics);
            Assert.AreEqual(0, Cast(raycaster, new Vector2(500f, 250f)).Count);
            raycaster.ignoreReversedGraphics = false;
            Assert.AreEqual(1, Cast(raycaster, new Vector2(500f, 250f)).Count);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // A camera canvas without a camera draws as an overlay: no camera, screen pixels. A
        // world canvas without one takes the main camera and has no priorities of its own.
        [Test]
        public void TheCanvasModeChoosesTheCamera()
        {
            DisplayedGraphicRaycaster raycaster;
            Canvas canvas = NewCanvas(out raycaster);
            canvas.sortingOrder = 3;
            canvas.renderMode = RenderMode.ScreenSpaceCamera;
            Assert.IsNull(raycaster.raycastCamera);
            Assert.AreEqual(3, raycaster.sortOrderPriority);
            var cameraObject = new GameObject("Main Camera");
            cameraObject.tag = "MainCamera";
            Camera main = cameraObject.AddComponent<Camera>();
            canvas.renderMode = RenderMode.WorldSpace;
            Assert.AreSame(main, raycaster.raycastCamera);
            Assert.AreEqual(int.MinValue, raycaster.sortOrderPriority);
            Assert.AreEqual(int.MinValue, raycaster.renderOrderPriority);
            Object.DestroyImmediate(cameraObject);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // A touch on an image of an overlay canvas reaches the C# click handler on it through the
        // event system's raycast; a touch beside it reaches nothing.
        [Test]
        public void ATapReachesTheHandlerOfTheGraphicUnderIt()
        {
            Heard.lines.Clear();
            StandaloneInputModule module;
            ScriptedSource source = PointerScene.System(out module);
            DisplayedGraphicRaycaster raycaster;
            Canvas canvas = NewCanvas(out raycaster);
            QuadGraphic graphic = NewGraphic("Target", canvas.transform, new Vector2(100f, 100f));
            graphic.gameObject.AddComponent<PressClickRecorder>();
            Engine.StepFrames(1);
            source.Finger(1, new Vector2(520f, 240f), 0);
            Engine.StepFrames(1);
            source.Finger(1, new Vector2(520f, 240f), 3);
            Engine.StepFrames(1);
            source.touches.Clear();
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"press Target", "release Target", "click Target"}, Heard.Take());
            source.Finger(2, new Vector2(700f, 240f), 0);
            Engine.StepFrames(1);
            source.Finger(2, new Vector2(700f, 240f), 3);
            Engine.StepFrames(1);
            Assert.AreEqual(new string[0], Heard.Take());
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(source.gameObject);
        }
    }
}
