using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Toggles and their groups, sliders and scrollbars. Controls are root rect transforms placed
    // in world units; without a camera a screen point is the same x and y in the world.
    public class TogglesSliders
    {
        static readonly List<GameObject> s_Made = new List<GameObject>();
        static readonly List<string> s_Heard = new List<string>();

        static void DestroyMade()
        {
            foreach (GameObject made in s_Made)
                Object.DestroyImmediate(made);
            s_Made.Clear();
            s_Heard.Clear();
        }

        static GameObject NewObject(string name, Transform parent = null)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            if (parent == null)
                s_Made.Add(gameObject);
            else
                gameObject.transform.SetParent(parent, false);
            return gameObject;
        }

        static RectTransform Stretched(string name, Transform parent)
        {
            var rect = (RectTransform)NewObject(name, parent).transform;
            rect.anchorMin = Vector2.zero;
            rect.anchorMax = Vector2.one;
            rect.sizeDelta = Vector2.zero;
            return rect;
        }

        // A 200 x 20 track from the world origin to (200, 20), or 20 x 200 for a vertical one.
        static GameObject NewTrack(string name, bool vertical)
        {
            GameObject root = NewObject(name);
            var rect = (RectTransform)root.transform;
            rect.sizeDelta = vertical ? new Vector2(20f, 200f) : new Vector2(200f, 20f);
            rect.localPosition = vertical ? new Vector3(10f, 100f, 0f) : new Vector3(100f, 10f, 0f);
            return root;
        }

        static Toggle NewToggle(string name, ToggleGroup group = null)
        {
            Toggle toggle = NewObject(name).AddComponent<Toggle>();
            toggle.markTransition = Toggle.MarkTransition.Snap;
            toggle.owningGroup = group;
            toggle.toggledEvent.AddListener(on => s_Heard.Add(name + " " + on));
            return toggle;
        }

        static ToggleGroup NewGroup(string name)
        {
            return NewObject(name).AddComponent<ToggleGroup>();
        }

        static Slider NewSlider(GrowDirection direction)
        {
            bool vertical = GrowDirectionIsVertical(direction);
            GameObject root = NewTrack("Slider", vertical);
            RectTransform fill = Stretched("Fill", Stretched("Fill Area", root.transform));
            RectTransform knob = Stretched("Knob", Stretched("Knob Area", root.transform));
            knob.sizeDelta = vertical ? new Vector2(0f, 20f) : new Vector2(20f, 0f);
            Slider slider = root.AddComponent<Slider>();
            slider.growDirection = direction;
            slider.fillBar = fill;
            slider.knob = knob;
            slider.amountChangedEvent.AddListener(value => s_Heard.Add("value " + value));
            return slider;
        }

        static Scrollbar NewScrollbar(GrowDirection direction)
        {
            GameObject root = NewTrack("Scrollbar", GrowDirectionIsVertical(direction));
            RectTransform knob = Stretched("Knob", Stretched("Sliding Area", root.transform));
            Scrollbar scrollbar = root.AddComponent<Scrollbar>();
            scrollbar.growDirection = direction;
            scrollbar.knob = knob;
            scrollbar.amountChangedEvent.AddListener(value => s_Heard.Add("value " + value));
            return scrollbar;
        }

        static bool GrowDirectionIsVertical(GrowDirection direction)
        {
            return direction == GrowDirection.TowardTop || direction == GrowDirection.TowardBottom;
        }

        // A left pointer pressed at one screen point and now at another.
        static PointerEventArgs Pointer(Vector2 pressedAt, Vector2 nowAt)
        {
            var args = new PointerEventArgs(null);
            RaycastResult press = args.pointerPressRaycast;
            press.hitScreenPosition = pressedAt;
            args.pointerPressRaycast = press;
            args.pointerPosition = nowAt;
            return args;
        }

        static void AssertNear(float expected, float actual, string what)
        {
            Assert.IsTrue(Mathf.Abs(expected - actual) < 1e-5f, what + ": expected " + expected + ", got " + actual);
        }

        [Test]
        public void CheckingAMemberUnchecksTheOthersBeforeAnnouncingItself()
        {
            ToggleGroup group = NewGroup("Group");
            Toggle first = NewToggle("first", group);
            Toggle second = NewToggle("second", group);
            Toggle third = NewToggle("third", group);
            first.isChecked = true;
            s_Heard.Clear();
            third.isChecked = true;
            Assert.AreEqual(new[] {"first False", "third True"}, s_Heard.ToArray());
            Assert.IsFalse(first.isChecked || second.isChecked);
            Assert.AreEqual(new[] {third}, new List<Toggle>(group.CheckedMembers()).ToArray());
            s_Heard.Clear();
            third.isChecked = false;
            Assert.IsTrue(third.isChecked, "the only checked member of a group that must keep one");
            Assert.AreEqual(new[] {"third True"}, s_Heard.ToArray());
            s_Heard.Clear();
            group.UncheckAll();
            Assert.IsFalse(group.AnyChecked());
            Assert.AreEqual(new[] {"third False"}, s_Heard.ToArray());
            Assert.IsFalse(group.allowAllOff, "kept");
            DestroyMade();
        }

        [Test]
        public void AToggleOfAnotherGroupIsRefusedAndChangesNothing()
        {
            ToggleGroup group = NewGroup("Group");
            Toggle member = NewToggle("member", group);
            member.isChecked = true;
            Toggle stranger = NewToggle("stranger", NewGroup("Other"));
            Assert.Throws<ArgumentException>(() => group.NotifyCheckedOn(stranger));
            Assert.Throws<ArgumentException>(() => group.NotifyCheckedOn(null));
            Assert.IsTrue(member.isChecked);
            DestroyMade();
        }

        [Test]
        public void SettingTheSameValueTwiceAnnouncesOnce()
        {
            Toggle toggle = NewToggle("alone");
            toggle.isChecked = true;
            toggle.isChecked = true;
            toggle.SetChecked(false, false);
            Assert.AreEqual(new[] {"alone True"}, s_Heard.ToArray());
            DestroyMade();
        }

        // Disabled, a toggle leaves the members but keeps its group, and rejoins on enable
        // without unchecking anyone; moved while checked, it unchecks its new group's members.
        [Test]
        public void GroupMembershipFollowsEnablingAndMoving()
        {
            ToggleGroup group = NewGroup("Group");
            Toggle first = NewToggle("first", group);
            Toggle second = NewToggle("second", group);
            first.isChecked = true;
            first.enabled = false;
            Assert.AreEqual(group, first.owningGroup);
            Assert.AreEqual(new[] {second}, new List<Toggle>(group.members).ToArray());
            second.isChecked = true;
            first.enabled = true;
            Assert.IsTrue(first.isChecked && second.isChecked);
            Assert.AreEqual(new[] {second, first}, new List<Toggle>(group.members).ToArray());

            ToggleGroup other = NewGroup("Other");
            Toggle resident = NewToggle("resident", other);
            resident.isChecked = true;
            s_Heard.Clear();
            first.owningGroup = other;
            Assert.AreEqual(new[] {"resident False"}, s_Heard.ToArray());
            Assert.AreEqual(new[] {second}, new List<Toggle>(group.members).ToArray());
            DestroyMade();
        }

        [Test]
        public void TheCheckMarkShowsTheStateAndOnlyALeftClickFlipsIt()
        {
            Toggle toggle = NewToggle("marked");
            toggle.gameObject.AddComponent<CanvasRenderer>();
            GameObject mark = NewObject("Mark", toggle.transform);
            mark.AddComponent<CanvasRenderer>();
            toggle.checkMark = mark.AddComponent<Image>();
            toggle.PlayMarkEffect(true);
            Assert.AreEqual(0f, toggle.checkMark.canvasRenderer.GetColor().a);
            toggle.HandlePointerClick(new PointerEventArgs(null) {pointerButton = PointerButton.Right});
            Assert.IsFalse(toggle.isChecked);
            toggle.HandlePointerClick(new PointerEventArgs(null));
            Assert.IsTrue(toggle.isChecked);
            Assert.AreEqual(1f, toggle.checkMark.canvasRenderer.GetColor().a);
            toggle.canInteract = false;
            toggle.HandleSubmit(new UIEventArgs(null));
            Assert.IsTrue(toggle.isChecked, "a control that cannot be used does not flip");
            DestroyMade();
        }

        [Test]
        public void EqualLimitsGiveAnEmptyFill()
        {
            Slider slider = NewSlider(GrowDirection.TowardRight);
            slider.amount = 0.5f;
            slider.highest = 0.2f;
            slider.lowest = 0.2f;
            Assert.AreEqual(0.2f, slider.amount);
            Assert.AreEqual(0f, slider.normalizedAmount);
            Assert.AreEqual(new Vector2(0f, 1f), slider.fillBar.anchorMax);
            DestroyMade();
        }

        [Test]
        public void RaisingTheLowestAboveTheValueMovesItOnce()
        {
            Slider slider = NewSlider(GrowDirection.TowardRight);
            slider.amount = 0.3f;
            s_Heard.Clear();
            slider.lowest = 0.5f;
            Assert.AreEqual(new[] {"value 0.5"}, s_Heard.ToArray());
            AssertNear(0f, slider.normalizedAmount, "at the new lowest");
            DestroyMade();
        }

        // Halves go to the even neighbour.
        [TestCase(2.5f, 2f)]
        [TestCase(3.5f, 4f)]
        [TestCase(-2.5f, -2f)]
        [TestCase(2.6f, 3f)]
        public void WholeNumbersRoundHalvesToEven(float set, float expected)
        {
            Slider slider = NewSlider(GrowDirection.TowardRight);
            slider.lowest = -10f;
            slider.highest = 10f;
            slider.integersOnly = true;
            slider.amount = set;
            Assert.AreEqual(expected, slider.amount);
            DestroyMade();
        }

        // The value 0.5 puts the knob's centre at x 100. A press 5 right of it keeps the value
        // and drags with that offset; a press on the track at x 50 jumps to 0.25 at once.
        [Test]
        public void APressOnTheKnobKeepsTheGrabAndOneOnTheTrackJumps()
        {
            Slider slider = NewSlider(GrowDirection.TowardRight);
            slider.amount = 0.5f;
            s_Heard.Clear();
            slider.HandlePointerPress(Pointer(new Vector2(105f, 10f), new Vector2(105f, 10f)));
            Assert.AreEqual(new string[0], s_Heard.ToArray(), "the knob does not jump");
            slider.HandleDrag(Pointer(new Vector2(105f, 10f), new Vector2(155f, 10f)));
            AssertNear(0.75f, slider.amount, "dragged 50 of 200 with the grab kept");
            AssertNear(0.75f, slider.knob.anchorMin.x, "the knob's anchors follow");
            slider.HandlePointerPress(Pointer(new Vector2(50f, 10f), new Vector2(50f, 10f)));
            AssertNear(0.25f, slider.amount, "a press on the track");
            slider.HandlePointerPress(new PointerEventArgs(null) {pointerButton = PointerButton.Right, pointerPosition = new Vector2(180f, 10f)});
            AssertNear(0.25f, slider.amount, "a right press");
            DestroyMade();
        }

        // From 0.5 with steps of 0.1; a selectable 300 left of the control and one 300 above it.
        [TestCase(GrowDirection.TowardTop, NavigationDirection.Up, 0.6f, "")]
        [TestCase(GrowDirection.TowardTop, NavigationDirection.Down, 0.4f, "")]
        [TestCase(GrowDirection.TowardTop, NavigationDirection.Left, 0.5f, "Left")]
        [TestCase(GrowDirection.TowardLeft, NavigationDirection.Right, 0.4f, "")]
        [TestCase(GrowDirection.TowardRight, NavigationDirection.Right, 0.6f, "")]
        [TestCase(GrowDirection.TowardRight, NavigationDirection.Up, 0.5f, "Up")]
        [TestCase(GrowDirection.TowardBottom, NavigationDirection.Up, 0.4f, "")]
        public void MovesAlongTheAxisChangeTheValueAndAcrossItNavigate(GrowDirection direction, NavigationDirection move, float expected, string selected)
        {
            EventSystem system = NewObject("EventSystem").AddComponent<EventSystem>();
            NewObject("Left").AddComponent<Selectable>().transform.localPosition = new Vector3(-300f, 10f, 0f);
            NewObject("Up").AddComponent<Selectable>().transform.localPosition = new Vector3(10f, 400f, 0f);
            Slider slider = NewSlider(direction);
            slider.amount = 0.5f;
            system.SetSelection(slider.gameObject);
            slider.HandleMove(new MoveEventArgs(system) {direction = move});
            AssertNear(expected, slider.amount, "slider");
            Assert.AreEqual(selected == "" ? "Slider" : selected, system.selectedObject.name);

            Scrollbar scrollbar = NewScrollbar(direction);
            scrollbar.amount = 0.5f;
            system.SetSelection(scrollbar.gameObject);
            scrollbar.HandleMove(new MoveEventArgs(system) {direction = move});
            AssertNear(expected, scrollbar.amount, "scrollbar");
            Assert.AreEqual(selected == "" ? "Scrollbar" : selected, system.selectedObject.name);
            DestroyMade();
        }

        [Test]
        public void AFilledImageShowsTheValueByItsFillAmount()
        {
            Slider slider = NewSlider(GrowDirection.TowardRight);
            slider.fillBar.gameObject.AddComponent<CanvasRenderer>();
            Image fill = slider.fillBar.gameObject.AddComponent<Image>();
            fill.type = Image.ImageType.Filled;
            slider.fillBar = null;
            slider.fillBar = (RectTransform)fill.transform;
            slider.amount = 0.3f;
            AssertNear(0.3f, fill.fillAmount, "fill amount");
            Assert.AreEqual(Vector2.one, slider.fillBar.anchorMax, "the anchors span the container");
            DestroyMade();
        }

        // Swapping the axis swaps the rect's size and pivot; reversing mirrors the pivot.
        [Test]
        public void ChangingTheDirectionFlipsTheLayoutWhenAsked()
        {
            Slider slider = NewSlider(GrowDirection.TowardRight);
            var rect = (RectTransform)slider.transform;
            rect.pivot = new Vector2(0.3f, 0.6f);
            slider.ChangeDirection(GrowDirection.TowardTop, true);
            Assert.AreEqual(new Vector2(20f, 200f), rect.sizeDelta);
            Assert.AreEqual(new Vector2(0.6f, 0.3f), rect.pivot);
            slider.ChangeDirection(GrowDirection.TowardBottom, true);
            Assert.AreEqual(new Vector2(0.6f, 0.7f), rect.pivot);
            slider.ChangeDirection(GrowDirection.TowardLeft, false);
            Assert.AreEqual(GrowDirection.TowardLeft, slider.growDirection);
            Assert.AreEqual(new Vector2(0.6f, 0.7f), rect.pivot, "not asked");
            DestroyMade();
        }

        // What an animation left is shown, and a change announced: the slider's stored value;
        // the toggle's checked state, against what its check mark still shows, goes through the
        // group.
        [Test]
        public void AnimatedValuesAreShownAndAnnounced()
        {
            Slider slider = NewSlider(GrowDirection.TowardRight);
            JsonUtility.FromJsonOverwrite("{\"m_Amount\": 1.5}", slider);
            s_Heard.Clear();
            slider.gameObject.SendMessage("OnDidApplyAnimationProperties");
            Assert.AreEqual(new[] {"value 1"}, s_Heard.ToArray(), "clamped to the highest");
            Assert.AreEqual(1f, slider.knob.anchorMin.x);

            ToggleGroup group = NewGroup("Group");
            Toggle first = NewToggle("first", group);
            Toggle second = NewToggle("second", group);
            first.isChecked = true;
            first.gameObject.AddComponent<CanvasRenderer>();
            GameObject mark = NewObject("Mark", second.transform);
            mark.AddComponent<CanvasRenderer>().SetColor(new Color(1f, 1f, 1f, 0f));
            second.checkMark = mark.AddComponent<Image>();
            JsonUtility.FromJsonOverwrite("{\"m_IsChecked\": true}", second);
            s_Heard.Clear();
            second.gameObject.SendMessage("OnDidApplyAnimationProperties");
            Assert.AreEqual(new[] {"first False", "second True"}, s_Heard.ToArray());
            DestroyMade();
        }

        [Test]
        public void AFillBarThatIsTheSliderItselfIsDropped()
        {
            Slider slider = NewSlider(GrowDirection.TowardRight);
            var own = (RectTransform)slider.transform;
            Vector2 anchorMax = own.anchorMax;
            slider.fillBar = own;
            Assert.IsNull(slider.fillBar);
            slider.amount = 0.5f;
            Assert.AreEqual(anchorMax, own.anchorMax, "its own anchors are not driven");
            DestroyMade();
        }

        [Test]
        public void ANonNumberIsRefusedWithAnError()
        {
            Slider slider = NewSlider(GrowDirection.TowardRight);
            slider.amount = 0.5f;
            Scrollbar scrollbar = NewScrollbar(GrowDirection.TowardRight);
            scrollbar.amount = 0.25f;
            Log.Drain();
            s_Heard.Clear();
            slider.amount = float.NaN;
            Assert.LogContains("Slider (KestuEngine.UI.Slider): amount must be a number; the value is kept.");
            slider.lowest = float.NaN;
            Assert.LogContains("Slider (KestuEngine.UI.Slider): lowest must be a number; the value is kept.");
            scrollbar.knobSize = float.NaN;
            Assert.LogContains("Scrollbar (KestuEngine.UI.Scrollbar): knobSize must be a number; the value is kept.");
            scrollbar.amount = float.NaN;
            Assert.LogContains("Scrollbar (KestuEngine.UI.Scrollbar): amount must be a number; the value is kept.");
            Assert.AreEqual(0.5f, slider.amount);
            Assert.AreEqual(0f, slider.lowest);
            Assert.AreEqual(0.25f, scrollbar.amount);
            Assert.AreEqual(0.2f, scrollbar.knobSize);
            Assert.AreEqual(new string[0], s_Heard.ToArray());
            DestroyMade();
        }

        [Test]
        public void ElevenStepsGiveTenthsFromZeroToOne()
        {
            Scrollbar scrollbar = NewScrollbar(GrowDirection.TowardRight);
            scrollbar.stepCount = 11;
            for (int i = 0; i <= 10; i++)
            {
                scrollbar.amount = i / 10f + (i < 10 ? 0.04f : -0.04f);
                Assert.AreEqual(i / 10f, scrollbar.amount, "step " + i);
            }
            scrollbar.stepCount = 0;
            scrollbar.amount = 0.37f;
            Assert.AreEqual(0.37f, scrollbar.amount, "no steps: continuous");
            DestroyMade();
        }

        // The stored raw value before the change is compared with the snapped value after it.
        [Test]
        public void ARawValueThatMovedAnnouncesEvenWhenTheSnappedOneDidNot()
        {
            Scrollbar scrollbar = NewScrollbar(GrowDirection.TowardRight);
            scrollbar.stepCount = 11;
            scrollbar.amount = 0.5f;
            s_Heard.Clear();
            scrollbar.amount = 0.52f;
            Assert.AreEqual(new string[0], s_Heard.ToArray(), "raw 0.5 before, snapped 0.5 after");
            scrollbar.amount = 0.48f;
            Assert.AreEqual(new[] {"value 0.5"}, s_Heard.ToArray(), "raw 0.52 before, snapped 0.5 after");
            DestroyMade();
        }

        // Knob size 0.2 on a 200-long track: the free length is 160. A drag begun 5 right of the
        // knob's centre (20) keeps that offset; one begun on the track grabs the centre.
        [Test]
        public void DraggingTheKnobKeepsItsGrabAndAFullSizeKnobDoesNotMove()
        {
            Scrollbar scrollbar = NewScrollbar(GrowDirection.TowardRight);
            scrollbar.HandleDragBegin(Pointer(new Vector2(25f, 10f), new Vector2(25f, 10f)));
            scrollbar.HandleDrag(Pointer(new Vector2(25f, 10f), new Vector2(125f, 10f)));
            AssertNear(0.625f, scrollbar.amount, "(125 - 5 - 20) / 160");
            AssertNear(0.5f, scrollbar.knob.anchorMin.x, "0.625 x (1 - 0.2)");
            scrollbar.HandleDragBegin(Pointer(new Vector2(190f, 10f), new Vector2(190f, 10f)));
            scrollbar.HandleDrag(Pointer(new Vector2(190f, 10f), new Vector2(150f, 10f)));
            AssertNear(0.8125f, scrollbar.amount, "(150 - 20) / 160");
            scrollbar.knobSize = 1f;
            s_Heard.Clear();
            scrollbar.HandleDrag(Pointer(new Vector2(190f, 10f), new Vector2(30f, 10f)));
            Assert.AreEqual(new string[0], s_Heard.ToArray(), "no free length");
            DestroyMade();
        }

        // A vertical scrollbar at 1 (knob y 160 to 200) held at y 50: a page of 0.2 down at
        // the press and at each frame's end until the knob (y 32 to 72 at 0.2) covers the point.
        [Test]
        public void HoldingBelowTheKnobPagesDownUntilItReachesThePointer()
        {
            Scrollbar scrollbar = NewScrollbar(GrowDirection.TowardTop);
            scrollbar.amount = 1f;
            s_Heard.Clear();
            PointerEventArgs held = Pointer(new Vector2(10f, 50f), new Vector2(10f, 50f));
            scrollbar.HandlePointerPress(held);
            AssertNear(0.8f, scrollbar.amount, "at the press");
            float[] expected = {0.6f, 0.4f, 0.2f, 0.2f};
            for (int frame = 0; frame < expected.Length; frame++)
            {
                Engine.StepFrames(1);
                AssertNear(expected[frame], scrollbar.amount, "frame " + frame);
            }
            Assert.AreEqual(4, s_Heard.Count);
            scrollbar.HandlePointerRelease(held);
            Engine.StepFrames(2);
            Assert.AreEqual(4, s_Heard.Count);
            DestroyMade();
        }
    }
}
