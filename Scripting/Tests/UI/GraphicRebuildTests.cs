using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The graphic pass over graphics with their canvas renderers: what is rebuilt when, culling,
    // mesh effects, fades and the refusal of nested mesh generation.
    public partial class GraphicTests
    {
        static T Drawn<T>(string name, Transform parent, Vector2 size) where T : Graphic
        {
            var gameObject = new GameObject(name, typeof(RectTransform), typeof(CanvasRenderer));
            var rect = (RectTransform)gameObject.transform;
            rect.SetParent(parent, false);
            rect.sizeDelta = size;
            return gameObject.AddComponent<T>();
        }

        static Canvas Overlay()
        {
            Canvas canvas = new GameObject("Overlay", typeof(RectTransform)).AddComponent<Canvas>();
            canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            return canvas;
        }

        static string Lines(List<string> journal)
        {
            string lines = string.Join(",", journal.ToArray());
            journal.Clear();
            return lines;
        }

        // Geometry before material, once per pass whatever the number of changes.
        [Test]
        public void ThePassRebuildsWhatWasMarkedOnce()
        {
            Canvas canvas = Overlay();
            QuadGraphic graphic = Drawn<QuadGraphic>("Quad", canvas.transform, new Vector2(10f, 10f));
            Engine.StepFrames(1);
            Assert.AreEqual("geometry,populate,material", Lines(graphic.journal));
            Assert.AreEqual(4, QuadGraphic.sharedMeshVertices);
            graphic.color = Color.red;
            graphic.color = Color.green;
            graphic.raycastTarget = false;
            Engine.StepFrames(2);
            Assert.AreEqual("geometry,populate", Lines(graphic.journal));
            graphic.material = new Material(Graphics.NewShader(new string[0]));
            Engine.StepFrames(1);
            Assert.AreEqual("material", Lines(graphic.journal));
            Assert.AreEqual(1, graphic.canvasRenderer.materialCount);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // A negative width gives no geometry; the effects still run on the empty mesh.
        [Test]
        public void ANegativeRectangleGivesAnEmptyMeshThatEffectsStillSee()
        {
            Canvas canvas = Overlay();
            QuadGraphic graphic = Drawn<QuadGraphic>("Quad", canvas.transform, new Vector2(-10f, 10f));
            CountingEffect effect = graphic.gameObject.AddComponent<CountingEffect>();
            Engine.StepFrames(1);
            Assert.AreEqual("geometry,material", Lines(graphic.journal));
            Assert.AreEqual(1, effect.modified);
            Assert.AreEqual(0, QuadGraphic.sharedMeshVertices);
            Object.DestroyImmediate(canvas.gameObject);
        }

        // Disabling the effect rebuilds the graphic once, without it.
        [Test]
        public void DisablingAnEffectRebuildsTheGraphicWithoutIt()
        {
            Canvas canvas = Overlay();
            QuadGraphic graphic = Drawn<QuadGraphic>("Quad", canvas.transform, new Vector2(10f, 10f));
            CountingEffect effect = graphic.gameObject.AddComponent<CountingEffect>();
            Engine.StepFrames(1);
            Assert.AreEqual(1, effect.modified);
            Lines(graphic.journal);
            effect.enabled = false;
            Engine.StepFrames(2);
            Assert.AreEqual("geometry,populate", Lines(graphic.journal));
            Assert.AreEqual(1, effect.modified, "a disabled effect changes nothing");
            Object.DestroyImmediate(canvas.gameObject);
        }

        // Changes made while culled wait; showing the graphic again queues them once.
        [Test]
        public void ACulledGraphicRebuildsOnceShownAgain()
        {
            Canvas canvas = Overlay();
            HiddenQuad graphic = Drawn<HiddenQuad>("Hidden", canvas.transform, new Vector2(10f, 10f));
            graphic.Hide(true);
            Engine.StepFrames(1);
            graphic.color = new Color(0f, 0f, 1f, 1f);
            Engine.StepFrames(1);
            Assert.AreEqual(0, graphic.journal.Count);
            graphic.Hide(false);
            Engine.StepFrames(2);
            Assert.AreEqual("geometry", Lines(graphic.journal));
            Object.DestroyImmediate(canvas.gameObject);
        }

        // A mesh forced from another graphic's mesh generation is refused: the forced graphic stays
        // dirty and is built in its own turn of the pass.
        [Test]
        public void ANestedMeshRebuildIsRefusedAndWaits()
        {
            Canvas canvas = Overlay();
            QuadGraphic outer = Drawn<QuadGraphic>("Outer", canvas.transform, new Vector2(10f, 10f));
            QuadGraphic inner = Drawn<QuadGraphic>("Inner", canvas.transform, new Vector2(10f, 10f));
            Engine.StepFrames(1);
            Lines(outer.journal);
            Lines(inner.journal);
            outer.color = Color.red;
            inner.color = Color.red;
            outer.duringPopulate = () => inner.Rebuild(RebuildPhase.BeforeRender);
            Log.Drain();
            Engine.StepFrames(1);
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(1, log.Length);
            Assert.IsTrue(log[0].message.EndsWith("cannot rebuild its mesh while another graphic builds its own: it stays dirty."), log[0].message);
            Assert.AreEqual("geometry,populate", Lines(outer.journal));
            Assert.AreEqual("geometry,populate", Lines(inner.journal));
            Object.DestroyImmediate(canvas.gameObject);
        }

        [Test]
        public void FadingToTheCurrentColourStartsNothingAndStopsTheRunningFade()
        {
            Canvas canvas = Overlay();
            QuadGraphic graphic = Drawn<QuadGraphic>("Faded", canvas.transform, new Vector2(10f, 10f));
            CanvasRenderer renderer = graphic.canvasRenderer;
            renderer.SetColor(new Color(0.2f, 0.4f, 0.6f, 1f));
            graphic.FadeColour(Color.black, 10f, true, true);
            Engine.StepFrames(2);
            Color halted = renderer.GetColor();
            Assert.IsTrue(halted.r < 0.2f && halted.r > 0f, halted.ToString());
            graphic.FadeColour(halted, 10f, true, true);
            Engine.StepFrames(3);
            Assert.IsTrue(halted == renderer.GetColor(), renderer.GetColor().ToString());
            Assert.IsTrue(new Color(1f, 1f, 1f, 1f) == graphic.color, "a fade leaves the graphic's own colour");

            graphic.FadeAlpha(0f, 0f, true);
            Assert.IsTrue(new Color(halted.r, halted.g, halted.b, 0f) == renderer.GetColor(), renderer.GetColor().ToString());
            graphic.FadeColour(Color.red, 0f, true, false, false);
            Assert.IsTrue(new Color(halted.r, halted.g, halted.b, 0f) == renderer.GetColor(), "neither channel set moves nothing");
            Object.DestroyImmediate(canvas.gameObject);
        }
    }
}
