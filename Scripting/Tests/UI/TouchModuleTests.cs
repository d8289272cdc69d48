using System.Reflection;
using KestuEngine;
using KestuEngine.UI;

#pragma warning disable 618

namespace KestuTest
{
    // The touch-only module: the mouse as a finger without touch support, and focus loss.
    public class TouchModuleTests
    {
        public TouchModuleTests()
        {
            Heard.lines.Clear();
        }

        static void Focus(EventSystem system, bool focus)
        {
            typeof(EventSystem).GetMethod("OnApplicationFocus", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(system, new object[] {focus});
        }

        [Test]
        public void WithoutTouchSupportTheMouseIsAFinger()
        {
            TouchInputModule module;
            ScriptedSource source = PointerScene.System(out module);
            source.hasTouch = false;
            Assert.IsFalse(module.IsSupported());
            module.forceModuleActive = true;
            Assert.IsTrue(module.allowActivationOnStandalone);
            PointerScene.Camera2D();
            PointerScene.Box("Box", 0f, 0f).AddComponent<PointerRecorder>();
            source.mouse = PointerScene.ScreenOf(0f, 0f);
            Engine.StepFrames(2);
            Assert.AreEqual(new string[0], Heard.Take(), "hover only while the button is held");
            source.LeftButton(true, true, false);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"enter Box", "press Box", "prepare Box", "release Box", "click Box", "exit Box"}, Heard.Take());
            Assert.IsTrue(module.ToString().StartsWith("Input module: touches from the mouse"), module.ToString());
        }

        [Test]
        public void LosingFocusEndsTheDragAndForgetsIt()
        {
            TouchInputModule module;
            ScriptedSource source = PointerScene.System(out module);
            EventSystem system = module.GetComponent<EventSystem>();
            PointerScene.Camera2D();
            PointerScene.Box("Box", 0f, 0f).AddComponent<DragRecorder>();
            Vector2 start = PointerScene.ScreenOf(0f, 0f);
            source.Finger(2, start, 0);
            Engine.StepFrames(2);
            source.Finger(2, start + new Vector2(12f, 0f), 1);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"prepare Box", "begin Box", "drag Box"}, Heard.Take());
            source.touches.Clear();
            Focus(system, false);
            try
            {
                Engine.StepFrames(2);
                Assert.AreEqual(new[] {"end Box"}, Heard.Take(), "once");
            }
            finally
            {
                Focus(system, true);
            }
        }
    }
}
