using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The event system: the primary system, the choice of the active module each frame, the
    // selection, and casting through the registered raycasters.
    public class EventSystemTests
    {
        public EventSystemTests()
        {
            Heard.lines.Clear();
            SelectionRecorder.arguments.Clear();
        }

        static TestInputModule System(string name)
        {
            var gameObject = new GameObject(name);
            gameObject.AddComponent<EventSystem>();
            return gameObject.AddComponent<TestInputModule>();
        }

        [Test]
        public void OnlyThePrimarySystemRunsItsModules()
        {
            TestInputModule first = System("First");
            TestInputModule second = System("Second");
            EventSystem firstSystem = first.GetComponent<EventSystem>();
            EventSystem secondSystem = second.GetComponent<EventSystem>();
            Assert.AreSame(firstSystem, EventSystem.PrimarySystem);
            Engine.StepFrames(2);
            Assert.AreEqual(new[] {"activate First", "process First"}, Heard.Take());

            EventSystem.PrimarySystem = secondSystem;
            Assert.AreSame(secondSystem, EventSystem.PrimarySystem);
            Engine.StepFrames(2);
            Assert.AreEqual(new[] {"activate Second", "process Second"}, Heard.Take());

            TestInputModule idle = System("Idle");
            EventSystem idleSystem = idle.GetComponent<EventSystem>();
            idleSystem.enabled = false;
            EventSystem.PrimarySystem = idleSystem;
            Assert.AreSame(secondSystem, EventSystem.PrimarySystem, "a disabled system cannot become primary");
            secondSystem.enabled = false;
            Assert.AreSame(firstSystem, EventSystem.PrimarySystem, "the next enabled one takes over");
            Assert.AreEqual(new[] {"deactivate Second"}, Heard.Take());
            Assert.IsNull(secondSystem.activeModule);
        }

        // The first module that wants activation wins, in component order; the frame of a change
        // processes nothing, the next one does.
        [Test]
        public void TheEarliestModuleThatWantsActivationBecomesActive()
        {
            var gameObject = new GameObject("Modules");
            EventSystem system = gameObject.AddComponent<EventSystem>();
            TestInputModule early = gameObject.AddComponent<TestInputModule>();
            early.label = "early";
            OtherInputModule late = gameObject.AddComponent<OtherInputModule>();
            late.label = "late";
            Engine.StepFrames(1);
            Assert.AreSame(early, system.activeModule, "without wishes the first supported module");
            Assert.AreEqual(new[] {"activate early"}, Heard.Take());
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"process early"}, Heard.Take());

            late.wantsActivation = true;
            Engine.StepFrames(1);
            Assert.AreSame(late, system.activeModule);
            Assert.AreEqual(new[] {"deactivate early", "activate late"}, Heard.Take(), "no processing in the frame of the change");
            early.wantsActivation = true;
            Engine.StepFrames(1);
            Assert.AreSame(early, system.activeModule, "the earlier in component order");
            Heard.Take();
            early.wantsActivation = false;
            late.wantsActivation = false;
            Engine.StepFrames(1);
            Assert.AreSame(early, system.activeModule, "an active module keeps processing without wishing");
            Assert.AreEqual(new[] {"process early"}, Heard.Take());

            early.supported = false;
            late.supported = false;
            system.enabled = false;
            system.enabled = true;
            Engine.StepFrames(1);
            Assert.IsNull(system.activeModule, "no supported module");
        }

        [Test]
        public void ASelectionChangeDeselectsThenSelects()
        {
            EventSystem system = System("System").GetComponent<EventSystem>();
            var a = new GameObject("A");
            var b = new GameObject("B");
            a.AddComponent<SelectionRecorder>();
            b.AddComponent<SelectionRecorder>();
            system.SetSelection(a);
            Assert.AreEqual(new[] {"select A"}, Heard.Take());
            system.SetSelection(a);
            Assert.AreEqual(0, Heard.lines.Count, "the selected object again sends nothing");
            system.SetSelection(b);
            Assert.AreEqual(new[] {"deselect A", "select B"}, Heard.Take());
            system.SetSelection(null);
            Assert.AreEqual(new[] {"deselect B"}, Heard.Take());
            Assert.IsNull(system.selectedObject);
            Assert.IsFalse(system.isSelecting);
        }

        // A receiver that changes the selection during a change is refused; the outer change stands.
        [Test]
        public void ANestedSelectionIsRefused()
        {
            EventSystem system = System("System").GetComponent<EventSystem>();
            var a = new GameObject("A");
            var b = new GameObject("B");
            a.AddComponent<SelectionRecorder>().selectsOnSelect = b;
            b.AddComponent<SelectionRecorder>();
            Log.Drain();
            system.SetSelection(a);
            Assert.AreSame(a, system.selectedObject);
            Assert.AreEqual(new[] {"select A"}, Heard.Take());
            LogEntry refusal = Assert.LogContains("B cannot be selected while another selection is being made.");
            Assert.AreEqual(Engine.InstanceIDOf(system), refusal.instanceID);
            system.SetSelection(b);
            Assert.AreSame(b, system.selectedObject, "the refusal leaves no selection in progress");
        }

        [Test]
        public void NoActiveModuleMeansNoPointerIsOverAnything()
        {
            var gameObject = new GameObject("System");
            EventSystem system = gameObject.AddComponent<EventSystem>();
            Assert.IsFalse(system.IsPointerOverObject());
            Assert.IsFalse(system.IsPointerOverObject(3));
            Assert.AreEqual("Selected: \n\n\nNo input module is active.\n", system.ToString());
#pragma warning disable 618
            Assert.IsNull(system.lastSelectedGameObject);
#pragma warning restore 618
            Assert.IsTrue(system.hasFocus && system.sendsNavigation);
            Assert.AreEqual(10, system.dragThresholdPixels);
            gameObject.SendMessage("OnApplicationFocus", false);
            Assert.IsFalse(system.hasFocus);
        }

        // Every live raycaster, in registration order, sorted; one on an inactive object is left out.
        [Test]
        public void CastingAllSkipsRaycastersThatAreNotLive()
        {
            EventSystem system = System("System").GetComponent<EventSystem>();
            var back = new GameObject("Back").AddComponent<TestRaycaster>();
            back.hitObjects.Add(back.gameObject);
            var hidden = new GameObject("Hidden").AddComponent<TestRaycaster>();
            hidden.hitObjects.Add(hidden.gameObject);
            var front = new GameObject("Front").AddComponent<TestRaycaster>();
            front.testSortOrderPriority = 1;
            front.hitObjects.Add(front.gameObject);
            hidden.gameObject.SetActive(false);
            // Added while inactive, it gets no disable to take it out again: the test does.
            RaycasterRegistry.AddRaycaster(hidden);
            try
            {
                var hits = new List<RaycastResult> {new RaycastResult()};
                system.CastAll(new PointerEventArgs(system) {pointerPosition = new Vector2(3f, 4f)}, hits);
                Assert.AreEqual(2, hits.Count);
                Assert.AreSame(front.gameObject, hits[0].gameObject);
                Assert.AreSame(back.gameObject, hits[1].gameObject);
                Assert.AreEqual(new Vector2(3f, 4f), hits[1].hitScreenPosition);
            }
            finally
            {
                RaycasterRegistry.RemoveRaycaster(hidden);
            }
        }

        // A derived source set as override feeds the module; the default source is an exact one.
        [Test]
        public void ADerivedSourceFeedsTheModuleOnlyAsTheOverride()
        {
            TestInputModule module = System("System");
            TwoFingerSource fingers = module.gameObject.AddComponent<TwoFingerSource>();
            UIInputSource plain = module.inputSource;
            Assert.AreNotSame(fingers, plain);
            Assert.AreEqual(typeof(UIInputSource), plain.GetType(), "a plain source is added beside the derived one");
            Assert.AreEqual(2, module.GetComponents<UIInputSource>().Length);
            Assert.AreSame(plain, module.inputSource, "and kept");

            module.inputSourceOverride = fingers;
            Engine.StepFrames(2);
            Assert.AreEqual(2, module.touchesSeen.Count);
            Assert.AreEqual(7, module.touchesSeen[0].fingerId);
            Assert.AreEqual(new Vector2(20f, 20f), module.touchesSeen[1].position);
            module.inputSourceOverride = null;
            Assert.AreSame(plain, module.inputSource);
        }

        // The module base's argument objects and move directions (dead zone 0.6).
        [TestCase(0.8f, -0.8f, NavigationDirection.Down)]
        [TestCase(0.5f, 0.5f, NavigationDirection.Up)]
        [TestCase(0.3f, 0.4f, NavigationDirection.None)]
        [TestCase(-0.7f, 0.2f, NavigationDirection.Left)]
        [TestCase(0.7f, -0.2f, NavigationDirection.Right)]
        public void AMoveGoesAlongItsLongerAxis(float x, float y, NavigationDirection expected)
        {
            TestInputModule module = System("System");
            Assert.AreEqual(expected, module.Direction(x, y));
            MoveEventArgs move = module.Move(x, y);
            move.Consume();
            Assert.AreSame(move, module.Move(x, y), "one reusable move argument, reset");
            Assert.IsFalse(move.IsConsumed());
            Assert.AreEqual(expected, move.direction);
            Assert.AreEqual(new Vector2(x, y), move.moveAmount);
            Assert.AreSame(module.GetComponent<EventSystem>(), module.Plain().owningSystem);
        }
    }
}
