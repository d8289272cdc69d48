using System;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace MarkerChecks
{
    // Fading markers taken from their pool and fading by frame time (frames of a quarter second,
    // under the engine's longest frame step).
    public class Markers
    {
        [Test]
        public void AMarkerFadesByTheSquareRootShowsAgainInFullAndGoesBackToItsPool()
        {
            GameHost.Start();
            var sweep = new SceneSweep();
            GameHost.NextFrame(0.02);
            GameHost.NextFrame(0.02);
            var prefabObject = new GameObject("Marker");
            prefabObject.transform.position = new Vector3(50f, 50f, 0.5f);
            var prefab = prefabObject.AddComponent<FadingMarker>();
            prefab.markerRenderer = prefabObject.AddComponent<SpriteRenderer>();
            prefab.enabled = false;
            prefab.markerRenderer.enabled = false;
            var holder = new GameObject("markers");
            holder.SetActive(false);
            var pool = holder.AddComponent<MarkerPool>();
            pool.prefab = prefab;
            holder.SetActive(true);

            FadingMarker marker = pool.Spawn(1f, 2f, 1f, 0.5f, 0.25f, 7f);
            Assert.AreNotSame(prefab, marker);
            Assert.AreEqual(new Vector3(1f, 2f, 0f), marker.transform.position, "placed where the pool made it");
            marker.transform.position = new Vector3(1f, 2f, 0.5f);
            Assert.AreEqual(new Color(1f, 0.5f, 0.25f, 1f), marker.markerRenderer.color);
            Assert.IsTrue(marker.enabled && marker.markerRenderer.enabled, "shown");
            for (int i = 0; i < 6; i++)
                GameHost.NextFrame(0.25);
            Color half = marker.markerRenderer.color;
            Assert.IsTrue(Math.Abs(half.a - 0.70710678f) < 1e-4f, "half way the alpha is the root of a half: " + half.a);
            Assert.AreEqual(new Color(1f, 0.5f, 0.25f, half.a), half, "the colour stays");

            marker.Show(0f, 1f, 0f);
            Assert.AreEqual(new Color(0f, 1f, 0f, 1f), marker.markerRenderer.color, "shown again in full");
            Assert.AreEqual(3f, marker.remaining, "with its whole lifetime");
            for (int i = 0; i < 12; i++)
                GameHost.NextFrame(0.25);
            Assert.IsTrue(marker.enabled, "at exactly no time left it still shows");
            Assert.AreEqual(0f, marker.markerRenderer.color.a);
            GameHost.NextFrame(0.25);
            Assert.IsFalse(marker.enabled || marker.markerRenderer.enabled, "switched off after its lifetime");
            Assert.AreSame(marker, pool.Spawn(3f, 4f, 1f, 1f, 1f, 0f), "back in its pool and handed out again");
            Assert.AreEqual(new Vector3(3f, 4f, 0.5f), marker.transform.position, "placed again, its own depth kept");
            Assert.AreEqual(1f, marker.markerRenderer.color.a);
            sweep.Sweep();
        }
    }
}
