using System;
using System.Reflection;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The event arguments: a pointer's values at construction, its press-target bookkeeping, its
    // derived queries, and selection through an argument object.
    public class PointerEventArgsTests
    {
        public PointerEventArgsTests()
        {
            Heard.lines.Clear();
            SelectionRecorder.arguments.Clear();
        }

        static EventSystem NewSystem()
        {
            return new GameObject("EventSystem").AddComponent<EventSystem>();
        }

        [Test]
        public void ANewPointerStartsWithTheConstructionValues()
        {
            EventSystem system = NewSystem();
            var args = new PointerEventArgs(system);
            Assert.AreSame(system, args.owningSystem);
            Assert.AreEqual(-1, args.pointerIdentifier);
            Assert.IsTrue(args.applyDragThreshold);
            Assert.AreEqual(PointerButton.Left, args.pointerButton);
            Assert.AreEqual(0, args.hoveredObjects.Count);
            Assert.IsFalse(args.pointerCurrentRaycast.HasTarget);
            Assert.IsFalse(args.pointerPressRaycast.HasTarget);
            Assert.IsNull(args.enterTarget);
            Assert.IsNull(args.pressTarget);
            Assert.IsFalse(args.clickEligible || args.isDragging || args.IsConsumed());
            Assert.AreEqual(Vector2.zero, args.pointerPosition);
            Assert.AreEqual(0, args.consecutiveClicks);
            Assert.AreNotSame(args.hoveredObjects, new PointerEventArgs(system).hoveredObjects, "each pointer has its own list");
            var move = new MoveEventArgs(system);
            Assert.AreEqual(NavigationDirection.None, move.direction);
            Assert.AreEqual(Vector2.zero, move.moveAmount);
        }

        [Test]
        public void ThePressTargetKeepsTheOneBeforeTheLastChange()
        {
            var args = new PointerEventArgs(NewSystem());
            var a = new GameObject("A");
            var b = new GameObject("B");
            args.pressTarget = a;
            args.pressTarget = b;
            Assert.AreSame(a, args.lastPressTarget);
            args.pressTarget = b;
            Assert.AreSame(a, args.lastPressTarget, "the same target again changes nothing");
            args.pressTarget = null;
            Assert.AreSame(b, args.lastPressTarget);
            Assert.IsNull(args.pressTarget);
        }

        [Test]
        public void ThePressCameraIsTheCameraOfTheRaycasterThatMadeThePressHit()
        {
            var args = new PointerEventArgs(NewSystem());
            Assert.IsNull(args.pressRaycastCamera, "no press yet");
            var eye = new GameObject("Eye");
            TestRaycaster raycaster = eye.AddComponent<TestRaycaster>();
            raycaster.testCamera = eye.AddComponent<Camera>();
            args.pointerPressRaycast = new RaycastResult {m_GameObject = eye, raycaster = raycaster};
            args.pointerCurrentRaycast = args.pointerPressRaycast;
            Assert.AreSame(raycaster.testCamera, args.pressRaycastCamera);
            Assert.AreSame(raycaster.testCamera, args.currentRaycastCamera);
            Object.DestroyImmediate(raycaster);
            Assert.IsNull(args.pressRaycastCamera, "the press hit's raycaster is gone");
        }

        [TestCase(0f, 0f, 0f, 0f, false, false)]
        [TestCase(0f, 0.0001f, 0f, 0f, true, false)]
        [TestCase(0f, 0f, 0f, 0.0001f, false, true)]
        [TestCase(-3f, 0f, 1f, 0f, true, true)]
        public void MovingAndScrollingAreAnyNonZeroAmount(float deltaX, float deltaY, float scrollX, float scrollY, bool moving, bool scroll)
        {
            var args = new PointerEventArgs(NewSystem()) {positionDelta = new Vector2(deltaX, deltaY), scrollAmount = new Vector2(scrollX, scrollY)};
            Assert.AreEqual(moving, args.IsMoving());
            Assert.AreEqual(scroll, args.HasScroll());
        }

        [Test]
        public void ResettingOnlyClearsTheConsumedFlag()
        {
            var args = new PointerEventArgs(NewSystem()) {pointerPosition = new Vector2(4f, 5f), clickEligible = true};
            args.Consume();
            Assert.IsTrue(args.IsConsumed());
            args.ResetState();
            Assert.IsFalse(args.IsConsumed());
            Assert.AreEqual(new Vector2(4f, 5f), args.pointerPosition);
            Assert.IsTrue(args.clickEligible);
        }

        [Test]
        public void SelectingThroughAnArgumentSendsThatArgument()
        {
            EventSystem system = NewSystem();
            var a = new GameObject("A");
            var b = new GameObject("B");
            a.AddComponent<SelectionRecorder>();
            b.AddComponent<SelectionRecorder>();
            system.SetSelection(a);
            Heard.Take();
            SelectionRecorder.arguments.Clear();
            var args = new PointerEventArgs(system);
            args.selection = b;
            Assert.AreSame(b, system.selectedObject);
            Assert.AreSame(b, args.selection);
            Assert.AreEqual(new[] {"deselect A", "select B"}, Heard.Take());
            Assert.AreEqual(2, SelectionRecorder.arguments.Count);
            Assert.AreSame(args, SelectionRecorder.arguments[0]);
            Assert.AreSame(args, SelectionRecorder.arguments[1]);
        }

        // The text form: the pointer's lines, then each hit's.
        [Test]
        public void ThePointerReadsAsItsFieldsAndHits()
        {
            var args = new PointerEventArgs(NewSystem()) {pointerPosition = new Vector2(1f, 2f), pressTarget = new GameObject("Button")};
            string[] lines = args.ToString().Split('\n');
            Assert.AreEqual("Position: (1.0, 2.0)", lines[0]);
            Assert.AreEqual("Pressed: Button (KestuEngine.GameObject)", lines[4]);
            Assert.AreEqual("Current hit:", lines[8]);
            Assert.AreEqual("", lines[9], "no current hit");
        }

        // Obsolete members name what replaces them, verbatim.
        [TestCase(typeof(PointerEventArgs), "worldPosition", "Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition")]
        [TestCase(typeof(PointerEventArgs), "worldNormal", "Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal")]
        [TestCase(typeof(EventSystem), "lastSelectedGameObject", "lastSelectedGameObject is no longer supported")]
        [TestCase(typeof(UIRaycaster), "priority", "Please use sortOrderPriority and renderOrderPriority")]
        [TestCase(typeof(EventTrigger), "delegates", "Please use triggers instead (KestuUpgradable) -> triggers")]
        public void AnObsoleteMemberPointsToItsReplacement(Type type, string member, string message)
        {
            PropertyInfo property = type.GetProperty(member);
            Assert.IsNotNull(property, type.Name + "." + member);
            var obsolete = (ObsoleteAttribute)Attribute.GetCustomAttribute(property, typeof(ObsoleteAttribute));
            Assert.IsNotNull(obsolete);
            Assert.AreEqual(message, obsolete.Message);
        }
    }
}
