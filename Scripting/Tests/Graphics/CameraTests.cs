using System;
using System.Reflection;
using KestuEngine;

namespace KestuTest
{
    // Cameras as scripts use them: the camera list, the three render-loop callbacks, the
    // default-eye conversions and rays. The camera bodies are the host's graphics fakes
    // (orthographic cameras of size 5 at z -10 over 640 x 480).
    public class CameraTests
    {
        static void Fire(string raiser, Camera camera)
        {
            typeof(Camera).GetMethod(raiser, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] { camera });
        }

        [Test]
        public void GetAllCamerasFillsAnArrayOfExactlyTheCount()
        {
            Graphics.SetCameraCount(3);
            var cameras = new Camera[Camera.allCamerasCount];
            Assert.AreEqual(3, Camera.GetAllCameras(cameras));
            Assert.IsTrue(cameras[2] != null);
            Assert.AreSame(Camera.main, cameras[0]);
        }

        [Test]
        public void GetAllCamerasRefusesAShortArrayAndWritesNothing()
        {
            Graphics.SetCameraCount(3);
            var cameras = new Camera[2];
            Assert.Throws<ArgumentException>(() => Camera.GetAllCameras(cameras));
            Assert.IsTrue((object)cameras[0] == null && (object)cameras[1] == null);
            Assert.Throws<NullReferenceException>(() => Camera.GetAllCameras(null));
        }

        // The native writer is private, and bounded by the array even when called directly.
        [Test]
        public void TheNativeWriterIsNotPublicAndStaysInsideTheArray()
        {
            Graphics.SetCameraCount(3);
            Assert.IsNull(typeof(Camera).GetMethod("GetAllCamerasImpl", BindingFlags.Public | BindingFlags.Static));
            MethodInfo impl = typeof(Camera).GetMethod("GetAllCamerasImpl", BindingFlags.NonPublic | BindingFlags.Static);
            Assert.IsTrue(impl.IsPrivate);
            var shortArray = new Camera[1];
            Assert.AreEqual(1, impl.Invoke(null, new object[] { shortArray }));
            var error = Assert.Throws<TargetInvocationException>(() => impl.Invoke(null, new object[] { null }));
            Assert.AreEqual("cam", ((ArgumentNullException)error.InnerException).ParamName);
        }

        [Test]
        public void FireOnPreRenderRunsCombinedHandlersInOrder()
        {
            Graphics.SetCameraCount(1);
            Camera camera = Camera.main;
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
            Graphics.SetCameraCount(1);
            int preCull = 0, postRender = 0;
            Camera.onPreCull = c => ++preCull;
            Camera.onPostRender = c => ++postRender;
            try
            {
                Fire(raiser, Camera.main);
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
        public void ARayThroughAScreenPointIgnoresItsDepth()
        {
            Graphics.SetCameraCount(1);
            Camera camera = Camera.main;
            Fake.Calls();
            Ray fromPoint = camera.ScreenPointToRay(new Vector3(100f, 50f, 5f));
            Ray fromPair = camera.ScreenPointToRay(new Vector2(100f, 50f), Camera.MonoOrStereoscopicEye.Mono);
            Assert.AreEqual(fromPair.origin, fromPoint.origin);
            Assert.AreEqual(fromPair.direction, fromPoint.direction);
            string[] calls = Fake.Calls();
            Assert.AreEqual("ScreenPointToRay(100,50,eye 2)", calls[0]);
            Assert.AreEqual(calls[0], calls[1]);
        }

        [Test]
        public void TheConversionsTakeTheMonoEye()
        {
            Graphics.SetCameraCount(1);
            Camera camera = Camera.main;
            Fake.Calls();
            Vector3 world = camera.ScreenToWorldPoint(new Vector3(320f, 240f, 10f));
            Assert.AreEqual(new Vector3(0f, 0f, 0f), world);
            Assert.AreEqual(new Vector3(320f, 240f, 10f), camera.WorldToScreenPoint(world));
            Assert.AreEqual(world, camera.ViewportToWorldPoint(new Vector3(0.5f, 0.5f, 10f)));
            foreach (string call in Fake.Calls())
                Assert.IsTrue(call.EndsWith("(eye 2)"), call);
            Assert.AreEqual(new Vector3(0.5f, 0.5f, 10f), camera.ScreenToViewportPoint(new Vector3(320f, 240f, 10f)));
        }

        [Test]
        public void APointOutsideTheFrustumIsReportedAndStillGivesARay()
        {
            Graphics.SetCameraCount(1);
            Log.Drain();
            Ray ray = Camera.main.ScreenPointToRay(new Vector3(-1f, 2f, 0f));
            Assert.LogContains("Screen position out of view frustum (screen pos -1.000000, 2.000000) (Camera rect 0 0 640 480)");
            Assert.AreEqual(Vector3.forward, ray.direction);
        }

        [Test]
        public void SettingsRoundTripAndTheDisplayIsZero()
        {
            Graphics.SetCameraCount(1);
            Camera camera = Camera.main;
            Assert.AreEqual(0, camera.targetDisplay);
            camera.orthographicSize = 7.5f;
            Assert.AreEqualBits(7.5f, camera.orthographicSize);
            camera.backgroundColor = Color.red;
            Assert.AreEqual(Color.red, camera.backgroundColor);
            camera.clearFlags = CameraClearFlags.SolidColor;
            Assert.AreEqual(CameraClearFlags.SolidColor, camera.clearFlags);
            Assert.AreEqual(new Rect(0f, 0f, 640f, 480f), camera.pixelRect);
            Assert.IsNull(camera.targetTexture);
        }

        [Test]
        public void ACameraWithoutANativeCameraRaisesAnEmptyNullReference()
        {
            var camera = new Camera();
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => { float size = camera.orthographicSize; }).Message);
            Assert.Throws<NullReferenceException>(() => camera.ScreenPointToRay(Vector3.zero));
        }

        [Test]
        public void AGUILayerHitTestDropsTheDepth()
        {
            var layer = new GUILayer();
            Assert.Throws<NullReferenceException>(() => layer.HitTest(new Vector3(1f, 2f, 3f)));
        }
    }
}
