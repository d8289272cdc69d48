using System;
using System.Collections.Generic;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Records the renderer scene's messages to the scripts of a renderer's game object, and runs
    // the test's hook inside OnBecameVisible.
    public class VisibilityRecorder : MonoBehaviour
    {
        public List<string> calls = new List<string>();
        public Action onVisible;
        // Every recorder's calls, in the order they came, with the game object's name.
        public static List<string> everyCall = new List<string>();

        void OnBecameVisible()
        {
            calls.Add("visible");
            everyCall.Add(name + " visible");
            if (onVisible != null)
                onVisible();
        }

        void OnBecameInvisible() { calls.Add("invisible"); }

        void OnWillRenderObject()
        {
            calls.Add("will render");
            everyCall.Add(name + " will render");
        }
    }

    // The renderer scene's notifications as behaviours hear them, with culling's reports made by
    // the host: once per frame when a renderer comes into view, once after a frame nobody saw it.
    public class RendererSceneTests
    {
        static SpriteRenderer MakeSprite(string name, out VisibilityRecorder recorder)
        {
            var gameObject = new GameObject(name);
            SpriteRenderer renderer = gameObject.AddComponent<SpriteRenderer>();
            recorder = gameObject.AddComponent<VisibilityRecorder>();
            return renderer;
        }

        static void AreEqual(string[] expected, List<string> actual)
        {
            Assert.AreEqual(string.Join(", ", expected), string.Join(", ", actual.ToArray()));
        }

        [Test]
        public void BecameVisibleComesOncePerFrameAndBecameInvisibleAfterAFrameUnseen()
        {
            VisibilityRecorder recorder;
            SpriteRenderer renderer = MakeSprite("Seen", out recorder);
            RendererScenes.StartOfFrame();
            RendererScenes.SeenByCamera(renderer, null);
            RendererScenes.SeenByCamera(renderer, null);
            AreEqual(new[] { "visible" }, recorder.calls);
            RendererScenes.StartOfFrame();
            AreEqual(new[] { "visible" }, recorder.calls);
            RendererScenes.StartOfFrame();
            AreEqual(new[] { "visible", "invisible" }, recorder.calls);
            RendererScenes.StartOfFrame();
            AreEqual(new[] { "visible", "invisible" }, recorder.calls);
            Assert.LogIsEmpty();
        }

        // The first renderer's handler destroys it while the pass walks the nodes: it leaves while
        // seen, so its scripts hear it become invisible; the second is still told, and the removal
        // is applied when the pass is over.
        [Test]
        public void ARendererDestroyedByItsOwnHandlerLeavesTheSceneAfterThePass()
        {
            int nodesBefore = RendererScenes.NodeCount();
            VisibilityRecorder first;
            VisibilityRecorder second;
            SpriteRenderer doomed = MakeSprite("Doomed", out first);
            SpriteRenderer survivor = MakeSprite("Survivor", out second);
            first.onVisible = () => Object.DestroyImmediate(doomed);
            RendererScenes.SeenByCamera(doomed, survivor);
            AreEqual(new[] { "visible", "invisible" }, first.calls);
            AreEqual(new[] { "visible" }, second.calls);
            Assert.AreEqual(nodesBefore + 2, RendererScenes.NodeCount());

            RendererScenes.StartOfFrame();
            Assert.AreEqual(nodesBefore + 1, RendererScenes.NodeCount());
            Assert.AreEqual(nodesBefore, RendererScenes.HandleOf(survivor));
            Assert.LogIsEmpty();
        }

        // A camera at (0, 0, -10) looking along +z culls four sprites at the origin, one on a layer
        // it does not see: the three seen hear OnBecameVisible, and those with a handler then
        // OnWillRenderObject, in node order.
        [Test]
        public void CullingTellsTheSeenRenderersAndThenTheirWillRenderHandlers()
        {
            Camera camera = new GameObject("Eye").AddComponent<Camera>();
            camera.transform.position = new Vector3(0f, 0f, -10f);
            VisibilityRecorder first;
            MakeSprite("First", out first);
            var hiddenObject = new GameObject("Hidden");
            Scene2D.SetLayer(hiddenObject, 8);
            hiddenObject.AddComponent<SpriteRenderer>();
            VisibilityRecorder hidden = hiddenObject.AddComponent<VisibilityRecorder>();
            new GameObject("Plain").AddComponent<SpriteRenderer>();
            VisibilityRecorder last;
            MakeSprite("Last", out last);
            VisibilityRecorder.everyCall.Clear();

            RendererScenes.CullWithCamera(camera, ~(1 << 8));
            AreEqual(new[] { "First visible", "Last visible", "First will render", "Last will render" }, VisibilityRecorder.everyCall);
            AreEqual(new string[0], hidden.calls);
            RendererScenes.CullWithCamera(camera, ~(1 << 8));
            AreEqual(new[] { "visible", "will render", "will render" }, first.calls);
            Assert.LogIsEmpty();
        }

        [Test]
        public void OnWillRenderObjectReachesTheScriptsOfMarkedRenderers()
        {
            VisibilityRecorder recorder;
            SpriteRenderer renderer = MakeSprite("Listener", out recorder);
            SpriteRenderer plain = new GameObject("Plain").AddComponent<SpriteRenderer>();
            Assert.IsTrue(RendererScenes.WillRenderObject(renderer), "the game object has a handler");
            Assert.IsFalse(RendererScenes.WillRenderObject(plain));
            RendererScenes.SendWillRenderObject(renderer);
            AreEqual(new[] { "will render" }, recorder.calls);
        }
    }
}
