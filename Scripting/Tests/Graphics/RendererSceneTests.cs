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

        void OnBecameVisible()
        {
            calls.Add("visible");
            if (onVisible != null)
                onVisible();
        }

        void OnBecameInvisible() { calls.Add("invisible"); }

        void OnWillRenderObject() { calls.Add("will render"); }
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
