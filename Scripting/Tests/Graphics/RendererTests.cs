using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The renderer base as scripts use it: sorting order kept to 16 bits, sorting layers checked
    // against the project's list, enabling that moves the renderer in and out of the scene, the
    // first material slot, and a destroyed renderer.
    public class RendererTests
    {
        const int ActorsLayer = 0x4D2;

        static SpriteRenderer MakeSprite(string name)
        {
            return new GameObject(name).AddComponent<SpriteRenderer>();
        }

        [Test]
        public void TheSortingOrderIsKeptToSixteenBits()
        {
            SpriteRenderer renderer = MakeSprite("Ordered");
            Assert.AreEqual(0, renderer.sortingOrder);
            renderer.sortingOrder = 7;
            Assert.AreEqual(7, renderer.sortingOrder);
            renderer.sortingOrder = 40000;
            Assert.AreEqual(-25536, renderer.sortingOrder);
            renderer.sortingOrder = -32768;
            Assert.AreEqual(-32768, renderer.sortingOrder);
            Assert.LogIsEmpty();
        }

        [Test]
        public void OnlyKnownSortingLayerIDsAreTaken()
        {
            Engine.SetSortingLayers(new[] { "Actors" }, new[] { ActorsLayer });
            SpriteRenderer renderer = MakeSprite("Layered");
            Assert.AreEqual(0, renderer.sortingLayerID, "the default layer");
            renderer.sortingLayerID = SortingLayer.NameToID("Actors");
            Assert.AreEqual(ActorsLayer, renderer.sortingLayerID);
            Assert.LogIsEmpty();

            renderer.sortingLayerID = 987654;
            Assert.LogContains("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
            Assert.AreEqual(ActorsLayer, renderer.sortingLayerID, "a refused ID changes nothing");

            renderer.sortingLayerID = 0;
            Assert.AreEqual(0, renderer.sortingLayerID);
        }

        [Test]
        public void EnablingMovesTheRendererInAndOutOfTheScene()
        {
            SpriteRenderer renderer = MakeSprite("Toggled");
            Assert.IsTrue(RendererScenes.HandleOf(renderer) >= 0, "an enabled renderer of an active object is in the scene");
            int nodes = RendererScenes.NodeCount();
            renderer.enabled = false;
            Assert.AreEqual(-1, RendererScenes.HandleOf(renderer));
            Assert.AreEqual(nodes - 1, RendererScenes.NodeCount());
            renderer.enabled = true;
            Assert.IsTrue(RendererScenes.HandleOf(renderer) >= 0);
            renderer.gameObject.SetActive(false);
            Assert.AreEqual(-1, RendererScenes.HandleOf(renderer), "an inactive object's renderer is not");
            renderer.gameObject.SetActive(true);
            Assert.IsTrue(RendererScenes.HandleOf(renderer) >= 0);
            Assert.LogIsEmpty();
        }

        [Test]
        public void TheMaterialGoesIntoTheFirstSlot()
        {
            SpriteRenderer renderer = MakeSprite("Painted");
            Assert.AreEqual(1, RendererScenes.MaterialCount(renderer), "a new renderer has one slot");
            Assert.IsNull(RendererScenes.MaterialAt(renderer, 0));
            var material = new Material(Graphics.NewShader(new[] { "_Color" }));
            renderer.material = material;
            Assert.AreSame(material, RendererScenes.MaterialAt(renderer, 0));
            Assert.AreEqual(1, RendererScenes.MaterialCount(renderer));
            renderer.material = null;
            Assert.IsNull(RendererScenes.MaterialAt(renderer, 0));

            // A renderer without slots gets one; one with more keeps them all.
            RendererScenes.SetMaterialCount(renderer, 0);
            renderer.material = material;
            Assert.AreEqual(1, RendererScenes.MaterialCount(renderer));
            Assert.AreSame(material, RendererScenes.MaterialAt(renderer, 0));
            RendererScenes.SetMaterialCount(renderer, 3);
            renderer.material = null;
            Assert.AreEqual(3, RendererScenes.MaterialCount(renderer));
            Assert.IsNull(RendererScenes.MaterialAt(renderer, 0));
            Assert.LogIsEmpty();
        }

        [Test]
        public void ADestroyedRendererThrowsInsteadOfReachingTheEngine()
        {
            SpriteRenderer renderer = MakeSprite("Gone");
            Object.DestroyImmediate(renderer);
            Assert.Throws<NullReferenceException>(() => renderer.sortingOrder = 3);
            Assert.Throws<NullReferenceException>(() => { int id = renderer.sortingLayerID; });
            Assert.Throws<NullReferenceException>(() => renderer.enabled = false);
            Assert.Throws<NullReferenceException>(() => renderer.material = null);
            Assert.Throws<NullReferenceException>(() => { Bounds bounds = renderer.bounds; });
        }
    }
}
