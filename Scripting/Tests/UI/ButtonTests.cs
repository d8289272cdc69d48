using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A button whose transitions and pointer flag the tests read.
    public class ProbeButton : Button
    {
        public readonly List<string> states = new List<string>();

        protected override void ApplyStateVisuals(SelectionState state, bool instant)
        {
            states.Add(state + (instant ? " at once" : ""));
            base.ApplyStateVisuals(state, instant);
        }

        public bool held { get { return pointerHeld; } }
    }

    // The button's click and submit, and the transition records.
    public class ButtonTests
    {
        static ProbeButton NewButton(out List<string> clicks)
        {
            var gameObject = new GameObject("Button", typeof(RectTransform));
            gameObject.AddComponent<CanvasRenderer>();
            ProbeButton button = gameObject.AddComponent<ProbeButton>();
            var heard = new List<string>();
            button.onClick.AddListener(() => heard.Add("click"));
            clicks = heard;
            button.states.Clear();
            return button;
        }

        [TestCase(PointerButton.Left, 1)]
        [TestCase(PointerButton.Right, 0)]
        [TestCase(PointerButton.Middle, 0)]
        public void OnlyALeftClickInvokes(PointerButton which, int expected)
        {
            List<string> clicks;
            ProbeButton button = NewButton(out clicks);
            button.HandlePointerClick(new PointerEventArgs(null) {pointerButton = which});
            Assert.AreEqual(expected, clicks.Count);
            Object.DestroyImmediate(button.gameObject);
        }

        // Neither a click nor a submit does anything: no listener, no transition.
        [TestCase("not interactable")]
        [TestCase("disabled")]
        [TestCase("inactive")]
        public void AButtonThatCannotBeUsedIgnoresClickAndSubmit(string why)
        {
            List<string> clicks;
            ProbeButton button = NewButton(out clicks);
            if (why == "not interactable")
                button.canInteract = false;
            else if (why == "disabled")
                button.enabled = false;
            else
                button.gameObject.SetActive(false);
            button.states.Clear();
            button.HandlePointerClick(new PointerEventArgs(null));
            button.HandleSubmit(new UIEventArgs(null));
            Assert.AreEqual(0, clicks.Count);
            Assert.AreEqual(new string[0], button.states.ToArray());
            Object.DestroyImmediate(button.gameObject);
        }

        // The submit shows the pressed look for one fade (0.1 s: 6 frames of 1/60 s), then
        // returns to the current state; a fade of 0 returns on the first frame after the submit.
        [TestCase(0f, 0, 1)]
        [TestCase(0.1f, 4, 4)]
        public void ASubmitPressesForOneFade(float fade, int framesPressed, int framesToReturn)
        {
            List<string> clicks;
            ProbeButton button = NewButton(out clicks);
            TransitionColors colors = button.colors;
            colors.fadeDuration = fade;
            button.colors = colors;
            button.states.Clear();
            button.HandleSubmit(new UIEventArgs(null));
            Assert.AreEqual(new[] {"click"}, clicks.ToArray());
            Assert.AreEqual(new[] {"Pressed"}, button.states.ToArray());
            Engine.StepFrames(framesPressed);
            Assert.AreEqual(new[] {"Pressed"}, button.states.ToArray(), "still pressed");
            Engine.StepFrames(framesToReturn);
            Assert.AreEqual(new[] {"Pressed", "Normal"}, button.states.ToArray());
            Object.DestroyImmediate(button.gameObject);
        }

        [Test]
        public void ASubmitThatDisablesTheButtonStartsNoPressedLook()
        {
            List<string> clicks;
            ProbeButton button = NewButton(out clicks);
            button.onClick.AddListener(() => button.canInteract = false);
            button.states.Clear();
            button.HandleSubmit(new UIEventArgs(null));
            Assert.AreEqual(new[] {"click"}, clicks.ToArray());
            Assert.AreEqual(new[] {"Disabled"}, button.states.ToArray(), "only the disabled look of the change");
            Engine.StepFrames(2);
            Assert.AreEqual(1, button.states.Count);
            Object.DestroyImmediate(button.gameObject);
        }

        [Test]
        public void TheDefaultTransitionColours()
        {
            TransitionColors colors = TransitionColors.defaultColorBlock;
            Assert.AreEqual(new Color(1f, 1f, 1f, 1f), colors.normalColor);
            Assert.AreEqual(new Color(245f / 255f, 245f / 255f, 245f / 255f, 1f), colors.highlightedColor);
            Assert.AreEqual(new Color(200f / 255f, 200f / 255f, 200f / 255f, 1f), colors.pressedColor);
            Assert.AreEqual(new Color(200f / 255f, 200f / 255f, 200f / 255f, 128f / 255f), colors.disabledColor);
            Assert.AreEqual(1f, colors.colorMultiplier);
            Assert.AreEqual(0.1f, colors.fadeDuration);
            TransitionColors other = TransitionColors.defaultColorBlock;
            Assert.IsTrue(colors == other);
            Assert.IsTrue(colors.Equals((object)other));
            Assert.IsFalse(colors.Equals((object)"colours"));
            other.colorMultiplier = 2f;
            Assert.IsTrue(colors != other, "the multiplier alone makes them differ");
            Assert.IsFalse(colors.Equals(other));
        }

        // Data stored under the former names loads into the current fields.
        [Test]
        public void FormerNamesLoadIntoTheCurrentFields()
        {
            TransitionColors colors = JsonUtility.FromJson<TransitionHolder>(
                "{\"colors\":{\"normalColor\":{\"r\":0.5,\"g\":0,\"b\":0,\"a\":1},\"m_SelectedColor\":{\"r\":0,\"g\":0.5,\"b\":0,\"a\":1},\"fadeDuration\":0.25}}").colors;
            Assert.AreEqual(new Color(0.5f, 0f, 0f, 1f), colors.normalColor);
            Assert.AreEqual(new Color(0f, 0.5f, 0f, 1f), colors.highlightedColor);
            Assert.AreEqual(0.25f, colors.fadeDuration);
            colors = JsonUtility.FromJson<TransitionHolder>("{\"colors\":{\"highlightedColor\":{\"r\":0,\"g\":0,\"b\":0.5,\"a\":1}}}").colors;
            Assert.AreEqual(new Color(0f, 0f, 0.5f, 1f), colors.highlightedColor);

            TransitionTriggers triggers = JsonUtility.FromJson<TransitionHolder>("{\"triggers\":{\"normalTrigger\":\"Rest\",\"m_SelectedTrigger\":\"Glow\"}}").triggers;
            Assert.AreEqual("Rest", triggers.normalTrigger);
            Assert.AreEqual("Glow", triggers.highlightedTrigger);
            Assert.AreEqual("Pressed", triggers.pressedTrigger);

            List<string> clicks;
            ProbeButton button = NewButton(out clicks);
            var target = button.gameObject.AddComponent<HeardTarget>();
            JsonUtility.FromJsonOverwrite("{\"onClick\":{\"m_PersistentGroup\":{\"m_Entries\":[{\"instance\":{\"m_FileID\":"
                + Engine.InstanceIDOf(target) + ",\"m_PathID\":0},\"methodName\":\"Ping\",\"mode\":1,\"enabled\":2}]}}}", button);
            button.HandlePointerClick(new PointerEventArgs(null));
            Assert.AreEqual(1, target.pings);
            Object.DestroyImmediate(button.gameObject);
        }
    }

    [Serializable]
    public class TransitionHolder
    {
        public TransitionColors colors;
        public TransitionTriggers triggers;
    }

    public class HeardTarget : MonoBehaviour
    {
        public int pings;
        public void Ping() { pings++; }
    }
}
