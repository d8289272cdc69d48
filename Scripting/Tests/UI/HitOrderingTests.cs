using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The order of hits: cameras and priorities between raycasters, then the hits' own sorting
    // layer values, orders, depths, distances and indexes.
    public class HitOrderingTests
    {
        const int BackLayer = 900;
        const int FrontLayer = 100;

        struct Row
        {
            public string name;
            public RaycastResult first;
            public RaycastResult second;
            // The sign of CompareHits(first, second).
            public int expected;
        }

        static TestRaycaster Raycaster(string name, float? depth)
        {
            var gameObject = new GameObject(name);
            TestRaycaster raycaster = gameObject.AddComponent<TestRaycaster>();
            if (depth.HasValue)
            {
                raycaster.testCamera = gameObject.AddComponent<Camera>();
                Cameras.SetDepth(raycaster.testCamera, depth.Value);
            }
            return raycaster;
        }

        static RaycastResult Hit(UIRaycaster raycaster, int layer = 0, int order = 0, int depth = 0, float distance = 0f, float index = 0f)
        {
            return new RaycastResult
            {
                m_GameObject = raycaster.gameObject, raycaster = raycaster, hitSortingLayer = layer, hitSortingOrder = order, hitDepth = depth,
                hitDistance = distance, hitIndex = index,
            };
        }

        static int Sign(int value)
        {
            return value < 0 ? -1 : value > 0 ? 1 : 0;
        }

        [Test]
        public void HitsSortByTheFixedRules()
        {
            // Back comes before Front in the layer order, so Front draws on top, though its ID is
            // the smaller.
            Engine.SetSortingLayers(new[] {"Back", "Front"}, new[] {BackLayer, FrontLayer});
            Assert.AreEqual(2, SortingLayer.GetLayerValueFromID(FrontLayer));
            TestRaycaster near = Raycaster("Near", 1f);
            TestRaycaster far = Raycaster("Far", 0f);
            TestRaycaster plain = Raycaster("Plain", null);
            TestRaycaster otherPlain = Raycaster("OtherPlain", null);
            TestRaycaster sorted = Raycaster("Sorted", null);
            sorted.testSortOrderPriority = 5;
            TestRaycaster rendered = Raycaster("Rendered", null);
            rendered.testRenderOrderPriority = 3;
            TestRaycaster blind = Raycaster("Blind", 7f);
            blind.testSortOrderPriority = 2;
            Object.DestroyImmediate(blind.testCamera);

            Row[] rows =
            {
                new Row {name = "one raycaster: the hits decide", first = Hit(near, order: 1), second = Hit(near), expected = -1},
                new Row {name = "the deeper camera first, whatever the layers", first = Hit(near, BackLayer, -5), second = Hit(far, FrontLayer, 9), expected = -1},
                new Row {name = "no camera on one side: the priorities", first = Hit(sorted), second = Hit(near, FrontLayer, 9), expected = -1},
                new Row {name = "base priorities on both: the hits", first = Hit(plain), second = Hit(otherPlain, order: 1), expected = 1},
                new Row {name = "equal sort orders: the render order", first = Hit(rendered), second = Hit(plain, order: 4), expected = -1},
                new Row {name = "a destroyed camera is none", first = Hit(blind), second = Hit(near, FrontLayer), expected = -1},
                new Row {name = "sorting layers by value, not ID", first = Hit(near, FrontLayer), second = Hit(near, BackLayer, 3), expected = -1},
                new Row {name = "an unknown layer is the default's value", first = Hit(near, 12345, 1), second = Hit(near, 0), expected = -1},
                new Row {name = "the greater depth", first = Hit(near, depth: 3), second = Hit(near, depth: 1, distance: -1f), expected = -1},
                new Row {name = "the nearer", first = Hit(near, distance: 1f, index: 5f), second = Hit(near, distance: 2f), expected = -1},
                new Row {name = "NaN before every number", first = Hit(near, distance: float.NaN, index: 3f), second = Hit(near, distance: float.NegativeInfinity), expected = -1},
                new Row {name = "equal infinities: the index", first = Hit(near, distance: float.PositiveInfinity, index: 1f),
                    second = Hit(near, distance: float.PositiveInfinity), expected = 1},
                new Row {name = "two NaN: the index", first = Hit(near, distance: float.NaN), second = Hit(near, distance: float.NaN, index: 1f), expected = -1},
                new Row {name = "the same hit", first = Hit(far, FrontLayer, 2, 3, 4f, 5f), second = Hit(far, FrontLayer, 2, 3, 4f, 5f), expected = 0},
            };
            foreach (Row row in rows)
            {
                Assert.AreEqual(row.expected, Sign(EventSystem.CompareHits(row.first, row.second)), row.name);
                Assert.AreEqual(-row.expected, Sign(EventSystem.CompareHits(row.second, row.first)), row.name + ", swapped");
            }
            Assert.LogIsEmpty();
        }

        [Test]
        public void AClearedHitStaysOnItsDisplay()
        {
            TestRaycaster raycaster = Raycaster("Caster", null);
            RaycastResult hit = Hit(raycaster, 4, 5, 6, 7f, 8f);
            hit.hitDisplay = 2;
            hit.worldPosition = new Vector3(1f, 2f, 3f);
            hit.hitScreenPosition = new Vector2(9f, 9f);
            Assert.IsTrue(hit.HasTarget);
            Assert.AreEqual(0, hit.ToString().IndexOf("Object: Caster"), hit.ToString());
            hit.Clear();
            Assert.IsFalse(hit.HasTarget);
            Assert.AreEqual("", hit.ToString());
            Assert.AreEqual(2, hit.hitDisplay);
            Assert.AreEqual(Vector3.up, hit.worldNormal);
            Assert.AreEqual(Vector3.zero, hit.worldPosition);
            Assert.AreEqual(Vector2.zero, hit.hitScreenPosition);
            Assert.IsTrue(hit.hitDistance == 0f && hit.hitIndex == 0f && hit.hitDepth == 0 && hit.hitSortingLayer == 0 && hit.hitSortingOrder == 0);
            hit.m_GameObject = raycaster.gameObject;
            Assert.IsFalse(hit.HasTarget, "a hit without raycaster has no target");
        }

        // Raycasters take part while they are enabled, once each.
        [Test]
        public void EnabledRaycastersAreRegisteredOnce()
        {
            TestRaycaster raycaster = Raycaster("Caster", null);
            Assert.IsTrue(RaycasterRegistry.GetRaycasters().Contains(raycaster));
            RaycasterRegistry.AddRaycaster(raycaster);
            Assert.AreEqual(1, RaycasterRegistry.GetRaycasters().Count);
            raycaster.enabled = false;
            Assert.AreEqual(0, RaycasterRegistry.GetRaycasters().Count);
            RaycasterRegistry.RemoveRaycaster(raycaster);
            Assert.AreEqual(0, RaycasterRegistry.GetRaycasters().Count);
            Assert.AreEqual(int.MinValue, raycaster.sortOrderPriority);
        }
    }
}
