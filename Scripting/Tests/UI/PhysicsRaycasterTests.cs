using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A 2D raycaster whose platform reports the pointer on a display the test chooses.
    public class DisplayedRaycaster : Physics2DRaycaster
    {
        public Vector3 relative;

        protected internal override Vector3 DisplayRelativePosition(Vector2 pointer)
        {
            return relative;
        }
    }

    // The physics raycasters: the ray under a pointer, and the 2D hits as records.
    public class PhysicsRaycasterTests
    {
        static List<RaycastResult> Cast(UIRaycaster raycaster, Vector2 screen, List<RaycastResult> hits = null)
        {
            hits = hits ?? new List<RaycastResult>();
            var args = new PointerEventArgs(null) {pointerPosition = screen};
            raycaster.Cast(args, hits);
            return hits;
        }

        static void AreClose(float expected, float actual, string what)
        {
            Assert.IsTrue(Math.Abs(expected - actual) < 1e-4f, what + ": expected " + expected + ", got " + actual);
        }

        [Test]
        public void A2DHitLiesAtZeroAndSortsByItsSpriteRenderer()
        {
            Engine.SetSortingLayers(new[] {"Front"}, new[] {77});
            try
            {
                Physics2DRaycaster raycaster = PointerScene.Camera2D();
                GameObject plain = PointerScene.Box("Plain", 1f, 2f);
                GameObject drawn = PointerScene.Box("Drawn", -3f, 0f);
                SpriteRenderer renderer = drawn.AddComponent<SpriteRenderer>();
                renderer.sortingLayerID = 77;
                renderer.sortingOrder = 4;

                var hits = new List<RaycastResult> {new RaycastResult()};
                Cast(raycaster, PointerScene.ScreenOf(1f, 2f), hits);
                Assert.AreEqual(2, hits.Count);
                RaycastResult hit = hits[1];
                Assert.AreSame(plain, hit.gameObject);
                Assert.AreSame(raycaster, hit.raycaster);
                AreClose((float)Math.Sqrt(105.0), hit.hitDistance, "distance from the camera to (1, 2, 0)");
                Assert.AreEqual(1f, hit.hitIndex);
                AreClose(1f, hit.worldPosition.x, "x");
                AreClose(2f, hit.worldPosition.y, "y");
                Assert.AreEqual(0f, hit.worldPosition.z);
                Assert.AreEqual(0f, hit.worldNormal.z);
                Assert.AreEqual(PointerScene.ScreenOf(1f, 2f), hit.hitScreenPosition);
                Assert.AreEqual(new[] {0, 0, 0, 0}, new[] {hit.hitDepth, hit.hitSortingLayer, hit.hitSortingOrder, hit.hitDisplay});

                hit = Cast(raycaster, PointerScene.ScreenOf(-3f, 0f))[0];
                Assert.AreSame(drawn, hit.gameObject);
                Assert.AreEqual(new[] {77, 4}, new[] {hit.hitSortingLayer, hit.hitSortingOrder});
                Assert.AreEqual(0, Cast(raycaster, PointerScene.ScreenOf(5f, 0f)).Count, "nothing there");
                Assert.LogIsEmpty();
            }
            finally
            {
                Engine.SetSortingLayers(new string[0], new int[0]);
            }
        }

        // 0 and a negative size allocate per cast; a positive one reuses its buffer and appends
        // only the hits there were.
        [TestCase(0)]
        [TestCase(3)]
        [TestCase(-2)]
        public void EveryBufferSizeAppendsTheHitsThereAre(int bufferSize)
        {
            Physics2DRaycaster raycaster = PointerScene.Camera2D();
            raycaster.hitBufferSize = bufferSize;
            GameObject box = PointerScene.Box("Box", 0f, 0f);
            for (int i = 0; i < 2; i++)
            {
                List<RaycastResult> hits = Cast(raycaster, PointerScene.ScreenOf(0.2f, 0.1f));
                Assert.AreEqual(1, hits.Count);
                Assert.AreSame(box, hits[0].gameObject);
            }
        }

        [Test]
        public void TheLayerMaskIsTheCamerasAndTheRaycasters()
        {
            Physics2DRaycaster raycaster = PointerScene.Camera2D();
            GameObject box = PointerScene.Box("Box", 0f, 0f);
            Scene2D.SetLayer(box, 8);
            Camera camera = raycaster.GetComponent<Camera>();
            Assert.AreEqual(camera.cullingMask, raycaster.effectiveLayerMask);
            Assert.AreEqual(1, Cast(raycaster, PointerScene.ScreenOf(0f, 0f)).Count);
            raycaster.hitLayerMask = ~(1 << 8);
            Assert.AreEqual(camera.cullingMask & ~(1 << 8), raycaster.effectiveLayerMask);
            Assert.AreEqual(0, Cast(raycaster, PointerScene.ScreenOf(0f, 0f)).Count);
        }

        struct DisplayRow
        {
            public string name;
            public Vector2 pointer;
            public Vector3 relative;
            public int expectedHits;
            public int expectedDisplay;
        }

        [Test]
        public void APointerOffTheCamerasDisplayOrRectangleHitsNothing()
        {
            DisplayRow[] rows =
            {
                new DisplayRow {name = "one display: the pointer as it is", pointer = PointerScene.ScreenOf(0f, 0f), expectedHits = 1},
                new DisplayRow {name = "left of the rectangle", pointer = new Vector2(-1f, 250f)},
                new DisplayRow {name = "at its right edge", pointer = new Vector2(1000f, 250f)},
                new DisplayRow {name = "above it", pointer = new Vector2(500f, 500f)},
                new DisplayRow {name = "on another display", pointer = PointerScene.ScreenOf(0f, 0f), relative = new Vector3(500f, 250f, 1f)},
                new DisplayRow {name = "relative to the camera's display", pointer = new Vector2(3f, 4f), relative = new Vector3(500f, 250f, 0f), expectedHits = 1},
            };
            var cameraObject = new GameObject("Camera");
            Camera camera = cameraObject.AddComponent<Camera>();
            Cameras.SetOrthographic(camera, true);
            camera.orthographicSize = 5f;
            cameraObject.transform.position = new Vector3(0f, 0f, -10f);
            DisplayedRaycaster raycaster = cameraObject.AddComponent<DisplayedRaycaster>();
            PointerScene.Box("Box", 0f, 0f);
            foreach (DisplayRow row in rows)
            {
                raycaster.relative = row.relative;
                List<RaycastResult> hits = Cast(raycaster, row.pointer);
                Assert.AreEqual(row.expectedHits, hits.Count, row.name);
                if (hits.Count > 0)
                    Assert.AreEqual(row.expectedDisplay, hits[0].hitDisplay, row.name);
            }
        }

        [Test]
        public void ARayAlongTheScreenPlaneReachesWithoutEnd()
        {
            Physics2DRaycaster raycaster = PointerScene.Camera2D();
            Camera camera = raycaster.GetComponent<Camera>();
            Cameras.SetClipPlanes(camera, 0.5f, 20.5f);
            var args = new PointerEventArgs(null) {pointerPosition = PointerScene.ScreenOf(1f, 1f)};
            Ray ray = new Ray();
            int display = 0;
            float length = 0f;
            Assert.IsTrue(raycaster.ComputeRay(args, ref ray, ref display, ref length));
            AreClose(20f, length, "far minus near over a unit z");
            AreClose(1f, ray.origin.x, "the ray starts under the pointer");

            // A third of a turn about (1, 1, 1) takes the view axis exactly onto x.
            camera.transform.rotation = new Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
            Assert.IsTrue(raycaster.ComputeRay(args, ref ray, ref display, ref length));
            Assert.IsTrue(float.IsPositiveInfinity(length), "along the screen plane: " + length + " for " + ray.direction.z);
        }

        // No 3D physics module: the 3D raycaster finds its queries absent and adds nothing; the
        // 2D ones are bound.
        [Test]
        public void The3DRaycasterAddsNothing()
        {
            var cameraObject = new GameObject("Camera");
            Camera camera = cameraObject.AddComponent<Camera>();
            Cameras.SetOrthographic(camera, true);
            cameraObject.transform.position = new Vector3(0f, 0f, -10f);
            Cameras.SetDepth(camera, 3f);
            PhysicsRaycaster raycaster = cameraObject.AddComponent<PhysicsRaycaster>();
            PointerScene.Box("Box", 0f, 0f);
            Assert.AreEqual(0, Cast(raycaster, PointerScene.ScreenOf(0f, 0f)).Count);
            Assert.AreEqual(3, raycaster.cameraDepth);
            Assert.AreSame(camera, raycaster.raycastCamera);
            Assert.IsNull(KestuEngine.UI.PhysicsQueryBinding.Instance.raycastAll);
            Assert.IsNull(KestuEngine.UI.PhysicsQueryBinding.Instance.raycastNonAlloc);
            Assert.IsNotNull(KestuEngine.UI.PhysicsQueryBinding.Instance.getRayIntersectionAll);
            Assert.IsNotNull(KestuEngine.UI.PhysicsQueryBinding.Instance.getRayIntersectionNonAlloc);

            Object.DestroyImmediate(camera);
            Assert.IsNull(raycaster.raycastCamera, "no camera of its own and no main camera");
            Assert.AreEqual(0xFFFFFF, raycaster.cameraDepth);
            Assert.AreEqual(-1, raycaster.effectiveLayerMask);
            Assert.AreEqual(0, Cast(raycaster, PointerScene.ScreenOf(0f, 0f)).Count);
            Assert.LogIsEmpty();
        }
    }
}
