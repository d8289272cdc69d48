using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Hooks of the canvas tests: the group flags scripts only read, and what the native canvas
    // update computed.
    public static class CanvasObjects
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGroupFlags(KestuEngine.CanvasGroup group, bool interactable, bool blocksRaycasts, bool ignoreParentGroups);

        // The alpha the canvas groups give the canvas, as its last update computed it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GroupAlphaOf(KestuEngine.Canvas canvas);

        // Material index of the renderer's ordinary or pop list; null when there is none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Material MaterialOf(KestuEngine.CanvasRenderer renderer, int index, bool pop);

        // The renderer's changes its canvas has not taken yet (0 after the canvas update).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int DirtyFlagsOf(KestuEngine.CanvasRenderer renderer);

        // Whether the renderer clips, and to which rectangle.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool ClipOf(KestuEngine.CanvasRenderer renderer, out KestuEngine.Rect rect);
    }

    // The canvas module from scripts: screen points into rect transforms, mirrored and transposed
    // layouts, the will-render event, canvas groups and renderers, and the vertex streams. The
    // cameras are the graphics fakes.
    public class CanvasModuleTests
    {
        static RectTransform Rect(string name)
        {
            return new GameObject(name, typeof(RectTransform)).GetComponent<RectTransform>();
        }

        [Test]
        public void WithoutACameraTheRayStartsInFrontOfTheScreen()
        {
            Ray ray = RectTransformUtility.ScreenPointToRay(null, new Vector2(10f, 20f));
            Assert.AreEqual(new Vector3(10f, 20f, -100f), ray.origin);
            Assert.AreEqual(new Vector3(0f, 0f, 1f), ray.direction);
        }

        // Orthographic, size 5, at (0, 0, -10) looking along +z, over the host's 1000 x 500 screen:
        // half extents (10, 5).
        static Camera Orthographic()
        {
            Camera camera = new GameObject("Eye").AddComponent<Camera>();
            Cameras.SetOrthographic(camera, true);
            camera.transform.position = new Vector3(0f, 0f, -10f);
            return camera;
        }

        [Test]
        public void ALiveCameraCastsTheRayThroughTheScreenPoint()
        {
            Ray ray = RectTransformUtility.ScreenPointToRay(Orthographic(), new Vector2(750f, 375f));
            Assert.IsTrue(Mathf.Abs(ray.origin.x - 5f) < 1e-4f && Mathf.Abs(ray.origin.y - 2.5f) < 1e-4f, ray.origin.ToString());
            Assert.IsTrue(ray.origin.z > -10f && ray.origin.z < 0f, ray.origin.ToString());
            Assert.AreEqual(new Vector3(0f, 0f, 1f), ray.direction);
        }

        // The ray from (10, 20, -100) meets the rectangle's plane at distance 100; a plane behind
        // its origin is missed.
        [Test]
        public void AScreenPointLandsInTheRectanglesPlane()
        {
            RectTransform rect = Rect("Panel");
            Vector3 world;
            Assert.IsTrue(RectTransformUtility.ScreenPointToWorldPointInRectangle(rect, new Vector2(10f, 20f), null, out world));
            Assert.AreEqual(new Vector3(10f, 20f, 0f), world);
            Vector2 local;
            Assert.IsTrue(RectTransformUtility.ScreenPointToLocalPointInRectangle(rect, new Vector2(10f, 20f), null, out local));
            Assert.AreEqual(new Vector2(10f, 20f), local);

            rect.position = new Vector3(0f, 0f, 5f);
            rect.localScale = new Vector3(2f, 2f, 1f);
            Assert.IsTrue(RectTransformUtility.ScreenPointToLocalPointInRectangle(rect, new Vector2(10f, 20f), null, out local));
            Assert.AreEqual(new Vector2(5f, 10f), local, "local to the scaled rectangle");

            rect.localScale = Vector3.one;
            rect.position = new Vector3(0f, 0f, -200f);
            Assert.IsFalse(RectTransformUtility.ScreenPointToLocalPointInRectangle(rect, new Vector2(10f, 20f), null, out local), "behind the ray");
            Assert.AreEqual(Vector2.zero, local);
            Assert.IsFalse(RectTransformUtility.ScreenPointToWorldPointInRectangle(rect, new Vector2(10f, 20f), null, out world));
            Assert.AreEqual(Vector3.zero, world);
            Assert.Throws<NullReferenceException>(() => RectTransformUtility.ScreenPointToLocalPointInRectangle(null, Vector2.zero, null, out local));
        }

        [Test]
        public void WithoutALiveCameraTheWorldPointIsTheScreenPoint()
        {
            Assert.AreEqual(new Vector2(3f, 4f), RectTransformUtility.WorldToScreenPoint(null, new Vector3(3f, 4f, 5f)));
            Camera camera = Orthographic();
            Vector2 centre = RectTransformUtility.WorldToScreenPoint(camera, new Vector3(5f, 2.5f, 10f));
            Assert.IsTrue(Mathf.Abs(centre.x - 750f) < 1e-3f && Mathf.Abs(centre.y - 375f) < 1e-3f, centre.ToString());
            Object.DestroyImmediate(camera);
            Assert.AreEqual(new Vector2(3f, 4f), RectTransformUtility.WorldToScreenPoint(camera, new Vector3(3f, 4f, 5f)));
        }

        static RectTransform Laid(string name, Vector2 pivot, Vector2 position, Vector2 anchorMin, Vector2 anchorMax)
        {
            RectTransform rect = Rect(name);
            rect.anchorMin = anchorMin;
            rect.anchorMax = anchorMax;
            rect.pivot = pivot;
            rect.anchoredPosition = position;
            return rect;
        }

        [TestCase(false)]
        [TestCase(true)]
        public void FlippingOnXMirrorsPivotAndWithItThePositioning(bool keepPositioning)
        {
            RectTransform rect = Laid("Row", new Vector2(0.2f, 0.5f), new Vector2(30f, 5f), new Vector2(0f, 0f), new Vector2(0.4f, 1f));
            RectTransformUtility.FlipLayoutOnAxis(rect, 0, keepPositioning, false);
            Assert.AreEqual(new Vector2(0.8f, 0.5f), rect.pivot);
            Assert.AreEqual(keepPositioning ? new Vector2(30f, 5f) : new Vector2(-30f, 5f), rect.anchoredPosition);
            Assert.AreEqual(keepPositioning ? new Vector2(0f, 0f) : new Vector2(0.6f, 0f), rect.anchorMin);
            Assert.AreEqual(keepPositioning ? new Vector2(0.4f, 1f) : new Vector2(1f, 1f), rect.anchorMax);
        }

        // Children always move with their pivot; the parent keeps its positioning when asked.
        [Test]
        public void ARecursiveFlipMovesTheChildrenOnTheSameAxis()
        {
            RectTransform parent = Laid("Column", new Vector2(0.5f, 0.25f), new Vector2(0f, 8f), Vector2.zero, Vector2.one);
            RectTransform child = Laid("Cell", new Vector2(0.5f, 0f), new Vector2(2f, 6f), new Vector2(0f, 0.1f), new Vector2(1f, 0.3f));
            child.SetParent(parent, false);
            RectTransformUtility.FlipLayoutOnAxis(parent, 1, true, true);
            Assert.AreEqual(new Vector2(0.5f, 0.75f), parent.pivot);
            Assert.AreEqual(new Vector2(0f, 8f), parent.anchoredPosition);
            Assert.AreEqual(new Vector2(0.5f, 1f), child.pivot);
            Assert.AreEqual(new Vector2(2f, -6f), child.anchoredPosition);
            Assert.AreEqual(new Vector2(0f, 0.7f), child.anchorMin);
            Assert.AreEqual(new Vector2(1f, 0.9f), child.anchorMax);
        }

        [Test]
        public void AnAxisOtherThanXOrYIsRefusedBeforeAnythingChanges()
        {
            RectTransform rect = Laid("Row", new Vector2(0.2f, 0.5f), new Vector2(30f, 5f), Vector2.zero, Vector2.one);
            Assert.Throws<IndexOutOfRangeException>(() => RectTransformUtility.FlipLayoutOnAxis(rect, 2, false, false));
            Assert.AreEqual(new Vector2(0.2f, 0.5f), rect.pivot);
            Assert.DoesNotThrow(() => RectTransformUtility.FlipLayoutOnAxis(null, 0, false, true));
            Assert.DoesNotThrow(() => RectTransformUtility.FlipLayoutAxes(null, false, true));
        }

        [TestCase(false)]
        [TestCase(true)]
        public void SwappingTheAxesTransposesSizeAndPivot(bool keepPositioning)
        {
            RectTransform rect = Laid("Bar", new Vector2(0.1f, 0.9f), new Vector2(7f, 3f), new Vector2(0.2f, 0.4f), new Vector2(0.6f, 0.8f));
            rect.sizeDelta = new Vector2(100f, 40f);
            RectTransformUtility.FlipLayoutAxes(rect, keepPositioning, false);
            Assert.AreEqual(new Vector2(40f, 100f), rect.sizeDelta);
            Assert.AreEqual(new Vector2(0.9f, 0.1f), rect.pivot);
            Assert.AreEqual(keepPositioning ? new Vector2(7f, 3f) : new Vector2(3f, 7f), rect.anchoredPosition);
            Assert.AreEqual(keepPositioning ? new Vector2(0.2f, 0.4f) : new Vector2(0.4f, 0.2f), rect.anchorMin);
            Assert.AreEqual(keepPositioning ? new Vector2(0.6f, 0.8f) : new Vector2(0.8f, 0.6f), rect.anchorMax);
        }

        [Test]
        public void TheScreenPointTestAndPixelSnappingReachTheNativeSide()
        {
            RectTransform rect = Rect("Button");
            rect.sizeDelta = new Vector2(100f, 40f);
            Assert.IsTrue(RectTransformUtility.RectangleContainsScreenPoint(rect, new Vector2(49f, -19f), null));
            Assert.IsFalse(RectTransformUtility.RectangleContainsScreenPoint(rect, new Vector2(51f, 0f), null));
            Assert.IsFalse(RectTransformUtility.RectangleContainsScreenPoint(null, Vector2.zero, null));
            Assert.AreEqual(new Rect(-50f, -20f, 100f, 40f), RectTransformUtility.PixelAdjustRect(rect, null));
            Assert.AreEqual(new Vector2(1.25f, 2.5f), RectTransformUtility.PixelAdjustPoint(new Vector2(1.25f, 2.5f), rect, null));
        }

        // The first slot is made when there is none; a longer list of slots stays.
        [TestCase(0, 1)]
        [TestCase(3, 3)]
        public void OneMaterialWithItsTextureGoesIntoTheFirstSlot(int slots, int after)
        {
            CanvasRenderer renderer = new GameObject("Graphic", typeof(RectTransform)).AddComponent<CanvasRenderer>();
            renderer.materialCount = slots;
            var material = new Material(Graphics.NewShader(new string[0]));
            var texture = new RenderTexture(new RenderTextureDescriptor(4, 4, RenderTextureFormat.RGBA32, 0));
            renderer.SetMaterial(material, texture);
            Assert.AreEqual(after, renderer.materialCount);
        }

        static CanvasRenderer Renderer(string name, Transform parent)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            gameObject.transform.SetParent(parent, false);
            return gameObject.AddComponent<CanvasRenderer>();
        }

        // The frame's canvas update gives the renderers of a canvas their depths in hierarchy
        // order, a nested canvas's in place; a renderer outside any canvas has none.
        [Test]
        public void TheCanvasUpdateNumbersItsRenderers()
        {
            var root = new GameObject("Root", typeof(RectTransform)).AddComponent<Canvas>();
            CanvasRenderer first = Renderer("First", root.transform);
            var nested = new GameObject("Nested", typeof(RectTransform)).AddComponent<Canvas>();
            nested.transform.SetParent(root.transform, false);
            CanvasRenderer inner = Renderer("Inner", nested.transform);
            CanvasRenderer last = Renderer("Last", root.transform);
            CanvasRenderer loose = Renderer("Loose", null);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {0, 1, 2}, new[] {first.absoluteDepth, inner.absoluteDepth, last.absoluteDepth});
            Assert.AreEqual(-1, loose.absoluteDepth);
            Object.DestroyImmediate(inner.gameObject);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {0, 1}, new[] {first.absoluteDepth, last.absoluteDepth});
            Object.DestroyImmediate(root.gameObject);
            Object.DestroyImmediate(loose.gameObject);
        }

        // Only a pending move (transform, hierarchy) counts: a colour change does not, and the
        // canvas update takes the move.
        [Test]
        public void HasMovedSeesTheTransformChangesNotYetTaken()
        {
            var root = new GameObject("Root", typeof(RectTransform)).AddComponent<Canvas>();
            CanvasRenderer renderer = Renderer("Moving", root.transform);
            Engine.StepFrames(1);
            Assert.IsFalse(renderer.hasMoved);
            renderer.SetColor(Color.red);
            Assert.IsFalse(renderer.hasMoved);
            renderer.transform.localPosition = new Vector3(5f, 0f, 0f);
            Assert.IsTrue(renderer.hasMoved);
            Engine.StepFrames(1);
            Assert.IsFalse(renderer.hasMoved);
            Object.DestroyImmediate(root.gameObject);
        }

        [Test]
        public void RendererStateIsKeptAndBadIndicesAreRefused()
        {
            CanvasRenderer renderer = Renderer("Graphic", null);
            renderer.SetColor(new Color(0f, 0.5f, 1f, 1f));
            Assert.AreEqual(new Color(0f, 0.5f, 1f, 1f), renderer.GetColor());
            renderer.cull = true;
            Assert.IsTrue(renderer.cull);
            renderer.materialCount = 2;
            var material = new Material(Graphics.NewShader(new string[0]));
            Log.Drain();
            renderer.SetMaterial(material, 2);
            renderer.SetPopMaterial(material, 0);
            var mesh = new Mesh();
            mesh.SetVertices(new List<Vector3> {Vector3.zero, Vector3.up, Vector3.right});
            renderer.SetMesh(mesh);
            renderer.SetMesh(null);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(new[] {"Failed setting material. Index is out of bounds.", "Failed setting material. Index is out of bounds."},
                Array.ConvertAll(entries, e => e.message));
            Assert.AreEqual(2, renderer.materialCount);
            renderer.Clear();
            Assert.AreEqual(0, renderer.materialCount);
            Assert.AreEqual(Color.white, renderer.GetColor());
            Object.DestroyImmediate(renderer.gameObject);
            Assert.Throws<NullReferenceException>(() => renderer.SetColor(Color.black));
        }

        // An empty vertex list leaves an empty index list whose version moved.
        [Test]
        public void SplittingNoVerticesStillChangesTheIndexList()
        {
            var indices = new List<int> {4, 5};
            indices.Clear();
            var enumerator = indices.GetEnumerator();
            CanvasRenderer.SplitUIVertexStreams(new List<UIVertex>(), new List<Vector3>(), new List<Color32>(), new List<Vector2>(),
                new List<Vector2>(), new List<Vector2>(), new List<Vector2>(), new List<Vector3>(), new List<Vector4>(), indices);
            Assert.AreEqual(0, indices.Count);
            Assert.Throws<InvalidOperationException>(() => enumerator.MoveNext());
        }

        [Test]
        public void AGroupThatDoesNotBlockRefusesEveryRaycast()
        {
            CanvasGroup open = new GameObject("Open").AddComponent<CanvasGroup>();
            CanvasObjects.SetGroupFlags(open, true, false, false);
            CanvasGroup blocking = new GameObject("Blocking").AddComponent<CanvasGroup>();
            Assert.IsFalse(open.IsRaycastLocationValid(new Vector2(5f, 5f), Orthographic()));
            Assert.IsFalse(open.IsRaycastLocationValid(new Vector2(float.NaN, 1e30f), null));
            Assert.IsTrue(blocking.IsRaycastLocationValid(new Vector2(-1f, -1f), null));
        }

        internal static readonly System.Reflection.FieldInfo s_Listeners =
            typeof(Canvas).GetField("s_WillRenderCanvases", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);

        // The listeners others added (the UI's own) step aside for the test and come back after.
        internal static object TakeListeners()
        {
            object listeners = s_Listeners.GetValue(null);
            s_Listeners.SetValue(null, null);
            return listeners;
        }

        // The canvas step of every frame runs the listeners in the order they were added; one that
        // raises ends that raise (its exception logged), as ForceUpdateCanvases lets it escape.
        [Test]
        public void WillRenderCanvasesRunsItsListenersInOrderUntilOneRaises()
        {
            object others = TakeListeners();
            Engine.StepFrames(1);
            Assert.DoesNotThrow(() => Canvas.ForceUpdateCanvases());
            var heard = new List<string>();
            Canvas.WillRenderCanvases first = () => heard.Add("first");
            Canvas.WillRenderCanvases failing = () => { throw new InvalidOperationException("layout failed"); };
            Canvas.WillRenderCanvases last = () => heard.Add("last");
            Canvas.willRenderCanvases += first;
            Canvas.willRenderCanvases += last;
            try
            {
                Engine.StepFrames(1);
                Canvas.willRenderCanvases -= last;
                Canvas.willRenderCanvases += failing;
                Canvas.willRenderCanvases += last;
                Log.Drain();
                Engine.StepFrames(1);
                Assert.IsTrue(Array.Exists(Log.Drain(), entry => entry.message.Contains("layout failed")));
                Assert.Throws<InvalidOperationException>(() => Canvas.ForceUpdateCanvases());
            }
            finally
            {
                s_Listeners.SetValue(null, others);
            }
            Assert.AreEqual(new[] {"first", "last", "first", "first"}, heard);
        }

        [Test]
        public void WillRenderCanvasesListenersChangeFromTwoThreadsWithoutALock()
        {
            object others = TakeListeners();
            int calls = 0;
            Canvas.WillRenderCanvases kept = () => Interlocked.Increment(ref calls);
            Canvas.willRenderCanvases += kept;
            ThreadStart churn = () =>
            {
                for (int i = 0; i < 2000; i++)
                {
                    Canvas.WillRenderCanvases passing = () => {};
                    Canvas.willRenderCanvases += passing;
                    Canvas.willRenderCanvases -= passing;
                }
            };
            var other = new Thread(churn);
            other.Start();
            churn();
            other.Join();
            Canvas.ForceUpdateCanvases();
            Canvas.willRenderCanvases -= kept;
            Canvas.ForceUpdateCanvases();
            s_Listeners.SetValue(null, others);
            Assert.AreEqual(1, calls);
        }

        static UIVertex Vertex(float i)
        {
            UIVertex vertex = UIVertex.simpleVertex;
            vertex.position = new Vector3(i, i + 0.5f, 0f);
            vertex.color = new Color32((byte)(10 * i), 20, 30, 255);
            vertex.uv0 = new Vector2(i, 0f);
            vertex.uv3 = new Vector2(0f, i);
            vertex.tangent = new Vector4(i, 0f, 0f, -1f);
            return vertex;
        }

        // Each attribute list gets that attribute of every vertex; the indices count the vertices.
        [Test]
        public void VertexStreamsSplitAndJoinAgain()
        {
            var verts = new List<UIVertex> {Vertex(0f), Vertex(1f), Vertex(2f)};
            var positions = new List<Vector3> {new Vector3(9f, 9f, 9f)};
            var colors = new List<Color32>(1);
            List<Vector2> uv0 = new List<Vector2>(), uv1 = new List<Vector2>(), uv2 = new List<Vector2>(), uv3 = new List<Vector2>();
            var normals = new List<Vector3>(64);
            var tangents = new List<Vector4>();
            var indices = new List<int> {7, 7, 7, 7, 7};
            CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, indices);
            Assert.AreEqual(new[] {new Vector3(0f, 0.5f, 0f), new Vector3(1f, 1.5f, 0f), new Vector3(2f, 2.5f, 0f)}, positions);
            Assert.AreEqual(new Color32(20, 20, 30, 255), colors[2]);
            Assert.AreEqual(new[] {new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(2f, 0f)}, uv0);
            Assert.AreEqual(new Vector2(0f, 2f), uv3[2]);
            Assert.AreEqual(3, uv1.Count);
            Assert.AreEqual(new Vector3(0f, 0f, -1f), normals[1]);
            Assert.AreEqual(new Vector4(2f, 0f, 0f, -1f), tangents[2]);
            Assert.AreEqual(new[] {0, 1, 2}, indices);

            var rebuilt = new List<UIVertex> {Vertex(5f)};
            CanvasRenderer.CreateUIVertexStream(rebuilt, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, new List<int> {2, 0, 2, 1});
            Assert.AreEqual(new[] {verts[2], verts[0], verts[2], verts[1]}, rebuilt);

            var untouched = new List<Vector3>();
            CanvasRenderer.SplitUIVertexStreamsNoIndices(verts, untouched, colors, uv0, uv1, uv2, uv3, normals, tangents);
            Assert.AreEqual(3, untouched.Count);
        }

        [Test]
        public void AnIndexOutsideTheStreamsIsRefusedAndTheVerticesStay()
        {
            var verts = new List<UIVertex> {Vertex(0f), Vertex(1f)};
            var positions = new List<Vector3>();
            var colors = new List<Color32>();
            List<Vector2> uv0 = new List<Vector2>(), uv1 = new List<Vector2>(), uv2 = new List<Vector2>(), uv3 = new List<Vector2>();
            var normals = new List<Vector3>();
            var tangents = new List<Vector4>();
            CanvasRenderer.SplitUIVertexStreamsNoIndices(verts, positions, colors, uv0, uv1, uv2, uv3, normals, tangents);
            foreach (int bad in new[] {2, -1, int.MaxValue})
            {
                Assert.Throws<ArgumentException>(() => CanvasRenderer.CreateUIVertexStream(verts, positions, colors, uv0, uv1, uv2, uv3,
                    normals, tangents, new List<int> {0, bad}), bad.ToString());
                Assert.AreEqual(2, verts.Count);
            }
        }
    }
}
