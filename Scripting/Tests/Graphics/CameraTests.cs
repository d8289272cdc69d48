using System;
using System.Reflection;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Cameras as scripts use them, over the engine's camera component and the host's 1000 x 500
    // screen: the main camera and the camera list, the settings, the conversions with their eye,
    // rays and ray casts, and the three render-loop callbacks.
    public class CameraTests
    {
        static Camera MakeCamera(string name)
        {
            return new GameObject(name).AddComponent<Camera>();
        }

        // Orthographic, size 5, at (0, 0, -10) looking along +z.
        static Camera MakeOrthographicCamera(string name)
        {
            Camera camera = MakeCamera(name);
            Cameras.SetOrthographic(camera, true);
            camera.transform.position = new Vector3(0f, 0f, -10f);
            return camera;
        }

        static void Fire(string raiser, Camera camera)
        {
            typeof(Camera).GetMethod(raiser, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] { camera });
        }

        static void AreClose(Vector3 expected, Vector3 actual, float tolerance = 1e-5f)
        {
            Assert.IsTrue(Math.Abs(expected.x - actual.x) <= tolerance && Math.Abs(expected.y - actual.y) <= tolerance &&
                Math.Abs(expected.z - actual.z) <= tolerance, "expected " + expected + ", got " + actual);
        }

        [Test]
        public void AnOrthographicCameraMapsTheScreenCornerToItsHalfExtents()
        {
            Camera camera = MakeOrthographicCamera("Ortho");
            Assert.AreEqualBits(5f, camera.orthographicSize);
            AreClose(new Vector3(10f, 5f, 0f), camera.ScreenToWorldPoint(new Vector3(1000f, 500f, 10f)));
            AreClose(Vector3.zero, camera.ScreenToWorldPoint(new Vector3(500f, 250f, 10f)));
            AreClose(new Vector3(1000f, 500f, 10f), camera.WorldToScreenPoint(new Vector3(10f, 5f, 0f)), 1e-3f);
            AreClose(new Vector3(0.25f, 0.5f, 10f), camera.ScreenToViewportPoint(new Vector3(250f, 250f, 10f)));
            AreClose(new Vector3(-5f, 0f, 0f), camera.ViewportToWorldPoint(new Vector3(0.25f, 0.5f, 10f)));
            Assert.LogIsEmpty();
        }

        [Test]
        public void TheMainCameraIsTheFirstEnabledCameraTaggedMainCamera()
        {
            Camera camera = MakeCamera("Main");
            Assert.IsNull(Camera.main);
            camera.gameObject.tag = "MainCamera";
            Assert.AreSame(camera, Camera.main);
            camera.enabled = false;
            Assert.IsNull(Camera.main);
        }

        [Test]
        public void TheCameraListCountsEnabledCamerasAndFillsAnArrayOfExactlyTheCount()
        {
            int before = Camera.allCamerasCount;
            Camera first = MakeCamera("First");
            MakeCamera("Second");
            MakeCamera("Third").enabled = false;
            Assert.AreEqual(before + 2, Camera.allCamerasCount);
            var cameras = new Camera[Camera.allCamerasCount];
            Assert.AreEqual(cameras.Length, Camera.GetAllCameras(cameras));
            Assert.IsTrue(Array.IndexOf(cameras, first) >= 0);
            Object.DestroyImmediate(first.gameObject);
            Assert.AreEqual(before + 1, Camera.allCamerasCount);
        }

        [Test]
        public void GetAllCamerasRefusesAShortArrayAndWritesNothing()
        {
            MakeCamera("A");
            MakeCamera("B");
            var cameras = new Camera[Camera.allCamerasCount - 1];
            Assert.Throws<ArgumentException>(() => Camera.GetAllCameras(cameras));
            foreach (Camera camera in cameras)
                Assert.IsTrue((object)camera == null);
            Assert.Throws<NullReferenceException>(() => Camera.GetAllCameras(null));
        }

        // The native writer is private, and bounded by the array even when called directly.
        [Test]
        public void TheNativeWriterIsNotPublicAndStaysInsideTheArray()
        {
            MakeCamera("A");
            MakeCamera("B");
            Assert.IsNull(typeof(Camera).GetMethod("GetAllCamerasImpl", BindingFlags.Public | BindingFlags.Static));
            MethodInfo impl = typeof(Camera).GetMethod("GetAllCamerasImpl", BindingFlags.NonPublic | BindingFlags.Static);
            Assert.IsTrue(impl.IsPrivate);
            var shortArray = new Camera[1];
            Assert.AreEqual(1, impl.Invoke(null, new object[] { shortArray }));
            Assert.IsTrue(shortArray[0] != null);
            var error = Assert.Throws<TargetInvocationException>(() => impl.Invoke(null, new object[] { null }));
            Assert.AreEqual("cam", ((ArgumentNullException)error.InnerException).ParamName);
        }

        [Test]
        public void ADestroyedCameraRaisesAnEmptyNullReference()
        {
            Camera camera = MakeCamera("Gone");
            Assert.AreEqualBits(0.3f, camera.nearClipPlane);
            Object.DestroyImmediate(camera);
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => { float near = camera.nearClipPlane; }).Message);
            Assert.Throws<NullReferenceException>(() => camera.ScreenPointToRay(Vector3.zero));
            var unbound = new Camera();
            Assert.Throws<NullReferenceException>(() => { float size = unbound.orthographicSize; });
        }

        [Test]
        public void SettingsRoundTripAndTheDisplayIsZero()
        {
            Camera camera = MakeCamera("Settings");
            Assert.AreEqualBits(1000f, camera.farClipPlane);
            Assert.AreEqual(0f, camera.depth);
            Assert.AreEqual(-1, camera.cullingMask);
            Assert.AreEqual(-1, camera.eventMask);
            Assert.AreEqual(CameraClearFlags.Skybox, camera.clearFlags);
            Assert.AreEqual(new Color(49f / 255f, 77f / 255f, 121f / 255f, 0f), camera.backgroundColor);
            Assert.AreEqual(0, camera.targetDisplay);
            camera.orthographicSize = 7.5f;
            Assert.AreEqualBits(7.5f, camera.orthographicSize);
            camera.backgroundColor = Color.red;
            Assert.AreEqual(Color.red, camera.backgroundColor);
            camera.clearFlags = CameraClearFlags.SolidColor;
            Assert.AreEqual(CameraClearFlags.SolidColor, camera.clearFlags);
            Assert.AreEqual(new Rect(0f, 0f, 1000f, 500f), camera.pixelRect);
            Assert.AreEqual(1000, camera.pixelWidth);
            Assert.AreEqual(500, camera.pixelHeight);
            Assert.IsNull(camera.targetTexture);
            camera.transparencySortMode = TransparencySortMode.Orthographic;
            camera.transparencySortAxis = new Vector3(float.NaN, 0f, 0f);
        }

        [Test]
        public void ASizeThatIsNoNumberIsRefused()
        {
            Camera camera = MakeCamera("Hostile");
            camera.orthographicSize = float.NaN;
            camera.orthographicSize = float.PositiveInfinity;
            Assert.AreEqualBits(5f, camera.orthographicSize);
            Assert.LogContains("Camera.orthographicSize: the size is not a finite number; the camera keeps its old size.");
        }

        [Test]
        public void TheConversionsTakeTheMonoEye()
        {
            Camera camera = MakeOrthographicCamera("Eyes");
            var point = new Vector3(100f, 50f, 10f);
            Vector3 world = camera.ScreenToWorldPoint(point);
            Assert.AreEqual(camera.ScreenToWorldPoint(point, Camera.MonoOrStereoscopicEye.Mono), world);
            Assert.IsFalse(camera.ScreenToWorldPoint(point, Camera.MonoOrStereoscopicEye.Left) == world);
            Assert.AreEqual(camera.WorldToScreenPoint(world, Camera.MonoOrStereoscopicEye.Mono), camera.WorldToScreenPoint(world));
            Assert.AreEqual(camera.ViewportToWorldPoint(point, Camera.MonoOrStereoscopicEye.Mono), camera.ViewportToWorldPoint(point));
        }

        [Test]
        public void ARayThroughAScreenPointIgnoresItsDepthAndStartsOnTheNearPlane()
        {
            Camera camera = MakeOrthographicCamera("Rays");
            Ray fromPoint = camera.ScreenPointToRay(new Vector3(750f, 250f, 5f));
            Ray fromPair = camera.ScreenPointToRay(new Vector2(750f, 250f), Camera.MonoOrStereoscopicEye.Mono);
            Assert.AreEqual(fromPair.origin, fromPoint.origin);
            Assert.AreEqual(fromPair.direction, fromPoint.direction);
            AreClose(new Vector3(5f, 0f, -9.7f), fromPoint.origin, 1e-4f);
            AreClose(Vector3.forward, fromPoint.direction);
        }

        [Test]
        public void APointThatCannotBeUnprojectedIsReportedAndGivesTheFallbackRay()
        {
            Camera camera = MakeCamera("Flat");
            camera.transform.position = new Vector3(1f, 2f, 3f);
            Cameras.SetClipPlanes(camera, 1f, 1f);
            Log.Drain();
            Assert.AreEqual(Vector3.zero, camera.ScreenToWorldPoint(new Vector3(1f, 2f, 3f)));
            Assert.LogContains("Screen position out of view frustum (screen pos 1.000000, 2.000000, 3.000000) (Camera rect 0 0 1000 500)");
            Ray ray = camera.ScreenPointToRay(new Vector3(-1f, 2f, 0f));
            Assert.LogContains("Screen position out of view frustum (screen pos -1.000000, 2.000000) (Camera rect 0 0 1000 500)");
            Assert.AreEqual(new Vector3(1f, 2f, 3f), ray.origin);
            Assert.AreEqual(Vector3.forward, ray.direction);
        }

        static GameObject RaycastTry2D(Camera camera, Ray ray, float distance)
        {
            MethodInfo method = typeof(Camera).GetMethod("RaycastTry2D", BindingFlags.NonPublic | BindingFlags.Instance);
            return (GameObject)method.Invoke(camera, new object[] { ray, distance, -1 });
        }

        // The 2D ray cast the event system uses: the collider under the screen point, never on
        // layer 2, only on layers the camera sends events to.
        [Test]
        public void TheTwoDimensionalRayCastFindsTheColliderUnderAScreenPoint()
        {
            Camera camera = MakeOrthographicCamera("Pointer");
            var target = new GameObject("Target");
            target.AddComponent<BoxCollider2D>();
            Ray ray = camera.ScreenPointToRay(new Vector3(500f, 250f, 0f));
            Assert.AreSame(target, RaycastTry2D(camera, ray, 100f));
            Assert.IsNull(RaycastTry2D(camera, ray, 5f));
            Assert.IsNull(RaycastTry2D(camera, ray, float.NaN));
            Assert.IsNull((object)typeof(Camera).GetMethod("RaycastTry", BindingFlags.NonPublic | BindingFlags.Instance)
                .Invoke(camera, new object[] { ray, 100f, -1 }));
            Cameras.SetEventMask(camera, 0);
            Assert.IsNull(RaycastTry2D(camera, ray, 100f));
            Cameras.SetEventMask(camera, -1);
            Scene2D.SetLayer(target, 2);
            Assert.IsNull(RaycastTry2D(camera, ray, 100f));
        }

        [Test]
        public void FireOnPreRenderRunsCombinedHandlersInOrder()
        {
            Camera camera = MakeCamera("Callbacks");
            var order = new System.Text.StringBuilder();
            Camera.onPreRender = null;
            Fire("FireOnPreRender", camera);
            Camera.onPreRender += c => order.Append(ReferenceEquals(c, camera) ? "a" : "?");
            Camera.onPreRender += c => order.Append("b");
            try
            {
                Fire("FireOnPreRender", camera);
            }
            finally
            {
                Camera.onPreRender = null;
            }
            Assert.AreEqual("ab", order.ToString());
        }

        [TestCase("FireOnPreCull")]
        [TestCase("FireOnPostRender")]
        public void EachRaiserReadsItsOwnField(string raiser)
        {
            Camera camera = MakeCamera("Raiser");
            int preCull = 0, postRender = 0;
            Camera.onPreCull = c => ++preCull;
            Camera.onPostRender = c => ++postRender;
            try
            {
                Fire(raiser, camera);
            }
            finally
            {
                Camera.onPreCull = null;
                Camera.onPostRender = null;
            }
            Assert.AreEqual(raiser == "FireOnPreCull" ? 1 : 0, preCull);
            Assert.AreEqual(raiser == "FireOnPostRender" ? 1 : 0, postRender);
        }

        [Test]
        public void AGUILayerHitTestDropsTheDepth()
        {
            var layer = new GUILayer();
            Assert.Throws<NullReferenceException>(() => layer.HitTest(new Vector3(1f, 2f, 3f)));
        }

        [Test]
        public void AGUILayerOnACameraFindsNoElementInsideOrOutsideItsViewport()
        {
            var go = new GameObject("Layered");
            GUILayer layer = go.AddComponent<GUILayer>();
            Assert.IsNotNull(go.GetComponent<Camera>(), "the layer brings its camera");
            Assert.IsNull(layer.HitTest(new Vector3(500f, 250f, 3f)));
            Assert.IsNull(layer.HitTest(new Vector2(-1f, 250f)));
            Assert.IsNull(layer.HitTest(new Vector2(float.NaN, float.PositiveInfinity)));
            Assert.LogIsEmpty();
            Object.DestroyImmediate(layer);
            Assert.Throws<NullReferenceException>(() => layer.HitTest(Vector2.zero));
        }
    }
}
