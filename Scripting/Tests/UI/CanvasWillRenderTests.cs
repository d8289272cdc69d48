using System;
using KestuEngine;

namespace KestuTest
{
    // The canvas step of the player loop raises the will-render event, then updates the canvases
    // whatever the listeners did; the profiler brackets of the canvas UI keep nothing.
    public class CanvasWillRenderTests
    {
        [Test]
        public void EveryFrameRaisesTheEventOnce()
        {
            object others = CanvasModuleTests.TakeListeners();
            int raised = 0;
            Canvas.WillRenderCanvases counting = () => raised++;
            Canvas.willRenderCanvases += counting;
            try
            {
                Engine.StepFrames(3);
            }
            finally
            {
                CanvasModuleTests.s_Listeners.SetValue(null, others);
            }
            Assert.AreEqual(3, raised);
        }

        // The canvas below a group of alpha 0.5 learns its group alpha in the canvas update that
        // follows the failing listener.
        [Test]
        public void AListenerThatRaisesIsLoggedAndTheCanvasesStillUpdate()
        {
            CanvasGroup group = new GameObject("Faded").AddComponent<CanvasGroup>();
            group.alpha = 0.5f;
            var canvasObject = new GameObject("Menu", typeof(RectTransform));
            canvasObject.transform.SetParent(group.transform, false);
            Canvas canvas = canvasObject.AddComponent<Canvas>();
            Assert.AreEqual(1f, CanvasObjects.GroupAlphaOf(canvas));

            object others = CanvasModuleTests.TakeListeners();
            Canvas.WillRenderCanvases failing = () => { throw new InvalidOperationException("rebuild failed"); };
            Canvas.willRenderCanvases += failing;
            try
            {
                Log.Drain();
                Engine.StepFrames(1);
                Assert.IsTrue(Array.Exists(Log.Drain(), entry => entry.message.Contains("rebuild failed")));
                Assert.AreEqual(0.5f, CanvasObjects.GroupAlphaOf(canvas));
                group.alpha = 0.25f;
                Engine.StepFrames(1);
                Assert.AreEqual(0.25f, CanvasObjects.GroupAlphaOf(canvas));
            }
            finally
            {
                CanvasModuleTests.s_Listeners.SetValue(null, others);
            }
        }

        [Test]
        public void TheProfilerBracketsKeepNothing()
        {
            Canvas canvas = new GameObject("Marked", typeof(RectTransform)).AddComponent<Canvas>();
            Log.Drain();
            Assert.DoesNotThrow(() =>
            {
                UISystemProfilerApi.BeginSample(UISystemProfilerApi.SampleType.Layout);
                UISystemProfilerApi.AddMarker("Button.onClick", null);
                UISystemProfilerApi.AddMarker(null, canvas);
                UISystemProfilerApi.EndSample(UISystemProfilerApi.SampleType.Layout);
            });
            Assert.AreEqual(0, Log.Drain().Length);
        }
    }
}
