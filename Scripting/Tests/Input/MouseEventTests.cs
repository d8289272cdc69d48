using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Writes every mouse message it gets as "object:message".
    public class MouseProbe : MonoBehaviour
    {
        public static readonly List<string> heard = new List<string>();

        public static string[] Take()
        {
            string[] messages = heard.ToArray();
            heard.Clear();
            return messages;
        }

        void Note(string message) { heard.Add(name + ":" + message); }
        void OnMouseDown() { Note("Down"); }
        void OnMouseUpAsButton() { Note("UpAsButton"); }
        void OnMouseUp() { Note("Up"); }
        void OnMouseDrag() { Note("Drag"); }
        void OnMouseEnter() { Note("Enter"); }
        void OnMouseOver() { Note("Over"); }
        void OnMouseExit() { Note("Exit"); }
    }

    // The mouse messages of the objects under the pointer, one pass a frame as the player loop
    // makes it, over real cameras, 2D colliders and the platform kit's touches (a finger is the
    // mouse's button 0). The host's screen is 1000 x 500; the cameras see 10 units of height, 50
    // pixels a unit.
    public class MouseEventTests
    {
        const int Began = 0;
        const int Moved = 1;
        const int Ended = 3;
        const BindingFlags Statics = BindingFlags.Static | BindingFlags.NonPublic;

        static readonly Type SendMouseEvents = typeof(Object).Assembly.GetType("KestuEngine.SendMouseEvents");

        static Action<int> Pass()
        {
            return (Action<int>)Delegate.CreateDelegate(typeof(Action<int>), SendMouseEvents.GetMethod("DoSendMouseEvents", Statics));
        }

        static Camera NewCamera(string name, float x, float depth)
        {
            Camera camera = new GameObject(name).AddComponent<Camera>();
            Cameras.SetOrthographic(camera, true);
            Cameras.SetDepth(camera, depth);
            camera.orthographicSize = 5f;
            camera.transform.position = new Vector3(x, 0f, -10f);
            return camera;
        }

        // A unit box at the world point, heard by a probe.
        static GameObject Box(string name, Vector3 at)
        {
            var box = new GameObject(name);
            box.transform.position = new Vector3(at.x, at.y, 0f);
            box.AddComponent<BoxCollider2D>();
            box.AddComponent<MouseProbe>();
            return box;
        }

        const int NoEvent = -1;

        // One frame: the finger's event, the touch step, the mouse pass, then the rest of the
        // frame (which ends the input frame).
        static void Frame(int phase, float x, float y)
        {
            if (phase != NoEvent)
                Touches.Finger(0, phase, x, y);
            Touches.Frame();
            Pass()(1);
            Engine.StepFrames(1);
        }

        // The screen point the finger at (x, y) puts the mouse at, after a frame.
        static Vector3 PointerAt(float x, float y)
        {
            Frame(Began, x, y);
            Frame(Ended, x, y);
            Frame(NoEvent, x, y);
            return Input.mousePosition;
        }

        static void Run(Action test)
        {
            Touches.Begin();
            MouseProbe.heard.Clear();
            try
            {
                test();
            }
            finally
            {
                // The finger lifts, so the next test starts with the button up.
                Frame(Ended, 0, 0);
                Frame(NoEvent, 0, 0);
                Touches.End();
                MouseProbe.heard.Clear();
            }
        }

        [Test]
        public void APressAndReleaseOverOneObjectIsAClickReleasingElsewhereIsNot()
        {
            Run(() =>
            {
                Camera camera = NewCamera("Camera", 0f, 0f);
                Vector3 a = PointerAt(100, 100);
                Vector3 b = PointerAt(300, 100);
                Box("A", camera.ScreenToWorldPoint(a));
                Box("B", camera.ScreenToWorldPoint(b));

                Frame(Began, 100, 100);
                Assert.AreEqual(new[] { "A:Down", "A:Enter", "A:Over" }, MouseProbe.Take());
                Frame(Ended, 100, 100);
                Assert.AreEqual(new[] { "A:UpAsButton", "A:Up", "A:Over" }, MouseProbe.Take());

                Frame(Began, 100, 100);
                Assert.AreEqual(new[] { "A:Down", "A:Over" }, MouseProbe.Take());
                Frame(Moved, 300, 100);
                Assert.AreEqual(new[] { "A:Drag", "A:Exit", "B:Enter", "B:Over" }, MouseProbe.Take(), "A to B in one frame");
                Frame(Moved, 300, 100);
                Assert.AreEqual(new[] { "A:Drag", "B:Over" }, MouseProbe.Take(), "staying on B");
                Frame(Ended, 300, 100);
                Assert.AreEqual(new[] { "A:Up", "B:Over" }, MouseProbe.Take(), "released over another object");
                Assert.LogIsEmpty();
            });
        }

        // The player loop's own pass: "PreUpdate/SendMouseEvents" with a build that uses them.
        [Test]
        public void ThePlayerLoopSendsTheMessagesOfItsFrame()
        {
            Run(() =>
            {
                Camera camera = NewCamera("Camera", 0f, 0f);
                Box("A", camera.ScreenToWorldPoint(PointerAt(100, 100)));
                Engine.UseMouseEvents(true);
                try
                {
                    Touches.Finger(0, Began, 100, 100);
                    Touches.Frame();
                    Engine.StepFrames(1);
                    Assert.AreEqual(new[] { "A:Down", "A:Enter", "A:Over" }, MouseProbe.Take());
                    Touches.Finger(0, Ended, 100, 100);
                    Touches.Frame();
                    Engine.StepFrames(1);
                    Assert.AreEqual(new[] { "A:UpAsButton", "A:Up", "A:Over" }, MouseProbe.Take());
                }
                finally
                {
                    Engine.UseMouseEvents(false);
                }
                Touches.Frame();
                Engine.StepFrames(1);
                Assert.AreEqual(new string[0], MouseProbe.Take(), "without the build's flag");
                Assert.LogIsEmpty();
            });
        }

        [Test]
        public void ACameraWithoutEventMaskHitsNothingByRay()
        {
            Run(() =>
            {
                Camera camera = NewCamera("Camera", 0f, 0f);
                Box("A", camera.ScreenToWorldPoint(PointerAt(100, 100)));
                Cameras.SetEventMask(camera, 0);
                Frame(Began, 100, 100);
                Frame(Ended, 100, 100);
                Assert.AreEqual(new string[0], MouseProbe.Take());
                Cameras.SetEventMask(camera, -1);
                Frame(Began, 100, 100);
                Assert.AreEqual(new[] { "A:Down", "A:Enter", "A:Over" }, MouseProbe.Take());
            });
        }

        // Cameras in list order: a later one's hit replaces an earlier one's; a later one that
        // misses clears the earlier hit only when it clears the screen.
        [TestCase(CameraClearFlags.Skybox, "B", "none")]
        [TestCase(CameraClearFlags.SolidColor, "B", "none")]
        [TestCase(CameraClearFlags.Depth, "B", "A")]
        [TestCase(CameraClearFlags.Nothing, "B", "A")]
        public void TheLastCameraThatHitsWins(CameraClearFlags laterFlags, string bothHit, string laterMisses)
        {
            Run(() =>
            {
                Camera earlier = NewCamera("Earlier", 0f, 0f);
                Camera later = NewCamera("Later", 100f, 1f);
                var cameras = new Camera[2];
                Camera.GetAllCameras(cameras);
                Assert.AreEqual(new[] { "Earlier", "Later" }, new[] { cameras[0].name, cameras[1].name }, "list order");
                later.clearFlags = laterFlags;
                Vector3 pointer = PointerAt(100, 100);
                Box("A", earlier.ScreenToWorldPoint(pointer));
                GameObject b = Box("B", later.ScreenToWorldPoint(pointer));

                Frame(Began, 100, 100);
                Frame(Ended, 100, 100);
                Assert.AreEqual(bothHit, Target(MouseProbe.Take()));
                Object.DestroyImmediate(b);
                Frame(Began, 100, 100);
                Frame(Ended, 100, 100);
                string[] heard = MouseProbe.Take();
                Assert.AreEqual(laterMisses, Target(heard, "Down"));
            });
        }

        // The object that got the message ("none" for no object).
        static string Target(string[] heard, string message = "UpAsButton")
        {
            foreach (string entry in heard)
            {
                if (entry.EndsWith(":" + message))
                    return entry.Substring(0, entry.IndexOf(':'));
            }
            return "none";
        }

        [Test]
        public void AfterTheGUIUsedTheMouseTheNextPassLeavesEveryObject()
        {
            Run(() =>
            {
                Camera camera = NewCamera("Camera", 0f, 0f);
                Box("A", camera.ScreenToWorldPoint(PointerAt(100, 100)));
                Frame(Began, 100, 100);
                Frame(Moved, 100, 100);
                Assert.AreEqual(new[] { "A:Down", "A:Enter", "A:Over", "A:Drag", "A:Over" }, MouseProbe.Take());
                SendMouseEvents.GetMethod("SetMouseMoved", Statics).Invoke(null, null);
                Frame(Moved, 100, 100);
                Assert.AreEqual(new[] { "A:Drag", "A:Exit" }, MouseProbe.Take());
                Frame(Moved, 100, 100);
                Assert.AreEqual(new[] { "A:Drag", "A:Enter", "A:Over" }, MouseProbe.Take(), "the pass after that hits again");
            });
        }

        [Test]
        public void AnObjectDestroyedUnderThePointerGetsNoMoreMessages()
        {
            Run(() =>
            {
                Camera camera = NewCamera("Camera", 0f, 0f);
                GameObject a = Box("A", camera.ScreenToWorldPoint(PointerAt(100, 100)));
                Frame(Began, 100, 100);
                MouseProbe.Take();
                Object.DestroyImmediate(a);
                Frame(Ended, 100, 100);
                Frame(Began, 100, 100);
                Assert.AreEqual(new string[0], MouseProbe.Take());
                Assert.LogIsEmpty();
            });
        }

        // While the number of cameras stays the same, a pass allocates nothing.
        [Test]
        public void APassAllocatesNothingWhileTheCamerasStay()
        {
            Run(() =>
            {
                Camera camera = NewCamera("Camera", 0f, 0f);
                NewCamera("Other", 50f, 1f);
                var box = new GameObject("Silent");
                box.transform.position = camera.ScreenToWorldPoint(PointerAt(100, 100));
                box.AddComponent<BoxCollider2D>();
                Touches.Finger(0, Began, 100, 100);
                Touches.Frame();
                Action<int> pass = Pass();
                long allocated = 0;
                for (int round = 0; round < 2; ++round)
                {
                    long before = Alloc.Count();
                    for (int i = 0; i < 100; ++i)
                        pass(1);
                    allocated = Alloc.Count() - before;
                }
                Assert.AreEqual(0L, allocated, "managed allocations of the second round");
            });
        }
    }
}
