using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.UI;

namespace KestuTest
{
    // The standalone module in the player loop, its input from a scripted source: touches, the
    // mouse, navigation with key repeat, submit and cancel.
    public class StandaloneModuleTests
    {
        const int Began = 0;
        const int Moved = 1;
        const int Ended = 3;

        public StandaloneModuleTests()
        {
            Heard.lines.Clear();
        }

        // The module active and its first frame processed.
        static ScriptedSource Ready(out StandaloneInputModule module)
        {
            ScriptedSource source = PointerScene.System(out module);
            Engine.StepFrames(2);
            Assert.AreSame(module, module.GetComponent<EventSystem>().activeModule);
            return source;
        }

        [Test]
        public void ATouchWithinOneFrameSendsEveryEventInOrder()
        {
            StandaloneInputModule module;
            ScriptedSource source = Ready(out module);
            PointerScene.Camera2D();
            GameObject box = PointerScene.Box("Box", 1f, 1f);
            box.AddComponent<PointerRecorder>();
            PointerScene.Box("Under", -1f, -1f).AddComponent<PointerRecorder>();
            source.touches.Add(ScriptedSource.MakeTouch(3, PointerScene.ScreenOf(1f, 1f), Ended));
            source.touches.Add(ScriptedSource.MakeTouch(4, PointerScene.ScreenOf(-1f, -1f), Began, 1));
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"enter Box", "press Box", "prepare Box", "release Box", "click Box", "exit Box"}, Heard.Take(),
                "the indirect touch is ignored");
            Assert.IsFalse(module.IsPointerOverObject(3));
            Assert.IsFalse(module.ToString().Contains("Pointer: 3"), "the entry is forgotten");
            Assert.LogIsEmpty();
        }

        // A finger on the platform kit's view, through the engine's touch table and the default
        // source: its frames press and then click the object under it.
        [Test]
        public void AFingerOfThePlatformTapsTheObjectUnderIt()
        {
            var systemObject = new GameObject("EventSystem");
            systemObject.AddComponent<EventSystem>();
            systemObject.AddComponent<StandaloneInputModule>();
            Camera camera = PointerScene.Camera2D().GetComponent<Camera>();
            Touches.Begin();
            try
            {
                Engine.StepFrames(1);
                Touches.Finger(0, Began, 120f, 300f);
                Touches.Frame();
                Vector3 under = camera.ScreenToWorldPoint(Input.GetTouch(0).position);
                PointerScene.Box("Box", under.x, under.y).AddComponent<PointerRecorder>();
                Engine.StepFrames(1);
                Assert.AreEqual(new[] {"enter Box", "press Box", "prepare Box"}, Heard.Take());
                Touches.Finger(0, Ended, 120f, 300f);
                Touches.Frame();
                Engine.StepFrames(1);
                Assert.AreEqual(new[] {"release Box", "click Box", "exit Box"}, Heard.Take());
                Touches.Frame();
                Engine.StepFrames(1);
                Assert.AreEqual(new string[0], Heard.Take());
                Assert.LogIsEmpty();
            }
            finally
            {
                Touches.End();
            }
        }

        // A mouse press and release in one frame clicks in that frame; presses on one receiver
        // count while less than 0.3 s apart.
        [Test]
        public void ClicksCountWhileLessThanAThirdOfASecondApart()
        {
            StandaloneInputModule module;
            ScriptedSource source = Ready(out module);
            source.hasMouse = true;
            PointerScene.Camera2D();
            PointerRecorder box = PointerScene.Box("Box", 0f, 0f).AddComponent<PointerRecorder>();
            source.mouse = PointerScene.ScreenOf(0f, 0f);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"enter Box"}, Heard.Take());

            // A press 17 frames after the last is 0.283 s later; 19 frames are 0.317 s (18 frames
            // are 0.3 s only up to the float seconds of the clock, either side of it).
            int[] gaps = {0, 16, 18, 16, 16};
            int[] expected = {1, 2, 1, 2, 3};
            float previous = 0f;
            for (int i = 0; i < gaps.Length; i++)
            {
                Engine.StepFrames(gaps[i]);
                source.LeftButton(true, true, false);
                Engine.StepFrames(1);
                source.LeftButton(false, false, false);
                Assert.AreEqual(new[] {"press Box", "prepare Box", "release Box", "click Box"}, Heard.Take(), "press " + i);
                Assert.AreEqual(expected[i], box.lastClicks, "press " + i + ", " + (Time.unscaledTime - previous) + " s after the last");
                previous = Time.unscaledTime;
            }
            Assert.AreSame(box.gameObject, module.mouseHoverObject);

            source.scroll = new Vector2(0f, 2f);
            Engine.StepFrames(1);
            source.scroll = Vector2.zero;
            Assert.AreEqual(new[] {"scroll Box"}, Heard.Take());
            source.mouse = PointerScene.ScreenOf(3f, 0f);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"exit Box"}, Heard.Take());
            Assert.IsNull(module.mouseHoverObject);
        }

        // A press on something that does not select the selection deselects it.
        [Test]
        public void APressElsewhereDeselects()
        {
            StandaloneInputModule module;
            ScriptedSource source = Ready(out module);
            PointerScene.Camera2D();
            PointerScene.Box("Box", 0f, 0f).AddComponent<PressClickRecorder>();
            var selected = new GameObject("Selected");
            selected.AddComponent<SelectionRecorder>();
            EventSystem system = module.GetComponent<EventSystem>();
            system.SetSelection(selected);
            Heard.Take();
            source.Finger(1, PointerScene.ScreenOf(0f, 0f), Began);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"deselect Selected", "press Box"}, Heard.Take());
            Assert.IsNull(system.selectedObject);
        }

        // The press lands on Knob, whose parent Track receives the drag: once the drag begins
        // the knob's press is released at once and the later release clicks nothing.
        [TestCase(9.9f, new[] {"release Knob", "click Knob"})]
        [TestCase(10f, new[] {"drop Track", "end Track"})]
        public void ADragPastTheThresholdTakesThePressOver(float pixels, string[] atRelease)
        {
            StandaloneInputModule module;
            ScriptedSource source = Ready(out module);
            PointerScene.Camera2D();
            var track = new GameObject("Track");
            track.AddComponent<DragRecorder>();
            PointerScene.Box("Knob", 0f, 0f, track.transform).AddComponent<PressClickRecorder>();
            Vector2 start = PointerScene.ScreenOf(0f, 0f);
            source.Finger(1, start, Began);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"press Knob", "prepare Track"}, Heard.Take());
            source.Finger(1, start + new Vector2(pixels, 0f), Moved);
            Engine.StepFrames(1);
            bool drags = pixels >= 10f;
            Assert.AreEqual(drags ? new[] {"begin Track", "release Knob", "drag Track"} : new string[0], Heard.Take());
            source.Finger(1, start + new Vector2(pixels, 0f), Ended);
            Engine.StepFrames(1);
            Assert.AreEqual(atRelease, Heard.Take());
        }

        // Axis held right: a move on the press frame, the next on the first frame more than the
        // repeat delay later, then one on the first frame more than 1 / actionsPerSecond after
        // each. (0.3, 0.4) is inside the dead zone: no move, and the count starts again, so the
        // move after the next waits the delay again.
        [Test]
        public void AHeldAxisRepeatsAfterTheDelayThenAtTheRate()
        {
            StandaloneInputModule module;
            ScriptedSource source = Ready(out module);
            Assert.AreEqual(new[] {0.5f, 10f}, new[] {module.repeatDelaySeconds, module.actionsPerSecond});
            var selected = new GameObject("Selected");
            NavigationRecorder recorder = selected.AddComponent<NavigationRecorder>();
            module.GetComponent<EventSystem>().SetSelection(selected);
            source.axes["Horizontal"] = 1f;
            source.buttonsDown.Add("Horizontal");
            Engine.StepFrames(1);
            source.buttonsDown.Clear();
            Engine.StepFrames(50);
            List<float> times = recorder.moveTimes;
            Assert.AreEqual(4, times.Count);
            float frame = 1f / 60f;
            float[] waits = {0.5f, 0.1f, 0.1f};
            for (int i = 0; i < waits.Length; i++)
            {
                float gap = times[i + 1] - times[i];
                Assert.IsTrue(gap > waits[i] && gap - frame <= waits[i] + 1e-4f, "move " + (i + 1) + " came " + gap + " s later");
            }

            source.axes["Horizontal"] = 0.3f;
            source.axes["Vertical"] = 0.4f;
            Engine.StepFrames(10);
            Assert.AreEqual(4, times.Count, "inside the dead zone");
            source.axes["Horizontal"] = 1f;
            source.axes["Vertical"] = 0f;
            Engine.StepFrames(35);
            Assert.AreEqual(6, times.Count);
            float restart = times[5] - times[4];
            Assert.IsTrue(restart > 0.5f && restart - frame <= 0.5f + 1e-4f, "counted afresh, the second move waits the delay: " + restart);
            Assert.AreEqual(6, System.Array.FindAll(Heard.Take(), line => line == "move Right Selected").Length);
        }

        [Test]
        public void SubmitGoesFirstAndCancelToTheSelectionAfterIt()
        {
            StandaloneInputModule module;
            ScriptedSource source = Ready(out module);
            var first = new GameObject("First");
            var second = new GameObject("Second");
            first.AddComponent<NavigationRecorder>().selectsOnSubmit = second;
            second.AddComponent<NavigationRecorder>();
            module.GetComponent<EventSystem>().SetSelection(first);
            Heard.Take();
            source.buttonsDown.Add("Submit");
            source.buttonsDown.Add("Cancel");
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"tick First", "submit First", "cancel Second"}, Heard.Take());
        }

        [Test]
        public void WithoutNavigationOnlyTheSelectionTickIsSent()
        {
            StandaloneInputModule module;
            ScriptedSource source = Ready(out module);
            module.GetComponent<EventSystem>().sendsNavigation = false;
            var selected = new GameObject("Selected");
            selected.AddComponent<NavigationRecorder>();
            module.GetComponent<EventSystem>().SetSelection(selected);
            source.axes["Horizontal"] = 1f;
            source.buttonsDown.Add("Horizontal");
            source.buttonsDown.Add("Submit");
            source.buttonsDown.Add("Cancel");
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"tick Selected"}, Heard.Take());
        }

        // The module in a frame of the engine's own input: the four default axes exist, so
        // nothing is logged.
        [Test]
        public void TheEnginesInputNeedsNoSettings()
        {
            var systemObject = new GameObject("EventSystem");
            systemObject.AddComponent<EventSystem>();
            StandaloneInputModule module = systemObject.AddComponent<StandaloneInputModule>();
            Assert.AreEqual(new[] {"Horizontal", "Vertical", "Submit", "Cancel"},
                new[] {module.horizontalAxisName, module.verticalAxisName, module.submitButtonName, module.cancelButtonName});
            Engine.StepFrames(3);
            Assert.AreSame(module, systemObject.GetComponent<EventSystem>().activeModule, "touch is supported");
            Assert.AreEqual(typeof(UIInputSource), module.inputSource.GetType());
            Assert.LogIsEmpty();
        }
    }
}
