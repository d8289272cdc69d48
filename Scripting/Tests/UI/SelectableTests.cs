using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The selectable's states from pointer and selection events, its navigation search, its
    // canvas groups and its setters, on buttons (whose clicks play no part here).
    public class Selectables
    {
        static readonly List<GameObject> s_Made = new List<GameObject>();

        static ProbeButton New(string name, float x = 0f, float y = 0f, float size = 100f, Transform parent = null)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            s_Made.Add(gameObject);
            var rect = (RectTransform)gameObject.transform;
            if (parent != null)
                rect.SetParent(parent, false);
            rect.sizeDelta = new Vector2(size, size);
            rect.localPosition = new Vector3(x, y, 0f);
            ProbeButton selectable = gameObject.AddComponent<ProbeButton>();
            selectable.states.Clear();
            return selectable;
        }

        static EventSystem NewEventSystem()
        {
            var gameObject = new GameObject("EventSystem");
            s_Made.Add(gameObject);
            return gameObject.AddComponent<EventSystem>();
        }

        static void DestroyMade()
        {
            foreach (GameObject made in s_Made)
                Object.DestroyImmediate(made);
            s_Made.Clear();
        }

        [TestCase(PointerButton.Right)]
        [TestCase(PointerButton.Middle)]
        public void ANonLeftPressChangesNeitherFlagsNorSelection(PointerButton which)
        {
            EventSystem system = NewEventSystem();
            ProbeButton selectable = New("Target");
            var press = new PointerEventArgs(system) {pointerButton = which};
            selectable.HandlePointerPress(press);
            Assert.IsFalse(selectable.held);
            Assert.IsNull(system.selectedObject);
            Assert.AreEqual(new string[0], selectable.states.ToArray());
            selectable.HandlePointerPress(new PointerEventArgs(system));
            Assert.IsTrue(selectable.held, "a left press holds");
            Assert.AreEqual(selectable.gameObject, system.selectedObject);
            DestroyMade();
        }

        // Pressed over it, then the pointer leaves while held: highlighted when the press was on
        // this object, normal when it was on another.
        [TestCase(true, "Highlighted")]
        [TestCase(false, "Normal")]
        public void DraggingOffAfterPressingKeepsTheHighlightedLook(bool pressedHere, string expected)
        {
            ProbeButton selectable = New("Target");
            GameObject other = new GameObject("Other");
            s_Made.Add(other);
            var args = new PointerEventArgs(null);
            selectable.HandlePointerEnter(args);
            selectable.HandlePointerPress(args);
            args.pressTarget = pressedHere ? selectable.gameObject : other;
            selectable.HandlePointerExit(args);
            Assert.AreEqual(new[] {"Highlighted", "Pressed", expected}, selectable.states.ToArray());
            DestroyMade();
        }

        // From a 100 x 100 control at the origin, looking right (the start point is (50, 0)).
        // Candidates as name, x, y, in the order they are enabled.
        [TestCase("A,150,100;B,150,-100", "A")]
        [TestCase("B,150,-100;A,150,100", "B")]
        [TestCase("Near,150,0;Far,350,0", "Near")]
        [TestCase("Far,350,0;Near,150,0", "Near")]
        [TestCase("Level,50,200", "")]
        [TestCase("Behind,-150,0;Level,50,-200", "")]
        public void TheNavigationSearchScoresCandidatesFromTheEdge(string candidates, string expected)
        {
            ProbeButton start = New("Start");
            foreach (string candidate in candidates.Split(';'))
            {
                string[] parts = candidate.Split(',');
                New(parts[0], float.Parse(parts[1]), float.Parse(parts[2]));
            }
            Selectable found = start.FindNeighbourRight();
            Assert.AreEqual(expected, found == null ? "" : found.name);
            DestroyMade();
        }

        [Test]
        public void TheSearchSkipsWhatCannotBeReached()
        {
            ProbeButton start = New("Start");
            ProbeButton off = New("Off", 150f, 0f);
            off.canInteract = false;
            ProbeButton unnavigable = New("Unnavigable", 160f, 0f);
            unnavigable.navigation = new Navigation {mode = Navigation.Mode.None};
            ProbeButton destroyed = New("Destroyed", 170f, 0f);
            Object.DestroyImmediate(destroyed);
            ProbeButton far = New("Far", 400f, 0f);
            Assert.AreEqual(far, start.FindNeighbourRight());
            start.navigation = new Navigation {mode = Navigation.Mode.Vertical};
            Assert.IsNull(start.FindNeighbourRight(), "vertical navigation searches no sideways neighbour");
            start.navigation = new Navigation {mode = Navigation.Mode.Explicit, selectOnRight = off};
            Assert.AreEqual(off, start.FindNeighbourRight(), "explicit navigation names it, searched or not");
            Assert.IsNull(start.FindNeighbourLeft());
            DestroyMade();
        }

        [Test]
        public void AMoveSelectsTheNeighbourInItsDirection()
        {
            EventSystem system = NewEventSystem();
            ProbeButton start = New("Start");
            ProbeButton below = New("Below", 0f, -200f);
            system.SetSelection(start.gameObject);
            start.HandleMove(new MoveEventArgs(system) {direction = NavigationDirection.Up});
            Assert.AreEqual(start.gameObject, system.selectedObject, "nothing above");
            start.HandleMove(new MoveEventArgs(system) {direction = NavigationDirection.Down});
            Assert.AreEqual(below.gameObject, system.selectedObject);
            DestroyMade();
        }

        // White, not the normal colour times the multiplier, and at once.
        [Test]
        public void DisablingATintedSelectableShowsWhiteAtOnce()
        {
            ProbeButton selectable = New("Tinted");
            selectable.gameObject.AddComponent<CanvasRenderer>();
            var graphic = selectable.gameObject.AddComponent<Image>();
            selectable.highlightGraphic = graphic;
            TransitionColors colors = selectable.colors;
            colors.normalColor = new Color(0.25f, 0.5f, 0.125f, 0.5f);
            colors.colorMultiplier = 2f;
            selectable.colors = colors;
            selectable.enabled = false;
            selectable.enabled = true;
            Assert.AreEqual(new Color(0.5f, 1f, 0.25f, 1f), graphic.canvasRenderer.GetColor(), "enabled: normal x 2 at once");
            selectable.enabled = false;
            Assert.AreEqual(Color.white, graphic.canvasRenderer.GetColor());
            DestroyMade();
        }

        // The normal state has no sprite: the image shows its own again.
        [Test]
        public void ASpriteTransitionSwapsTheImagesOverrideSprite()
        {
            ProbeButton selectable = New("Swapped");
            selectable.gameObject.AddComponent<CanvasRenderer>();
            var image = selectable.gameObject.AddComponent<Image>();
            selectable.image = image;
            Sprite pressed = ImageFixtures.NewSprite(null, new Vector2(4f, 4f), Vector4.zero);
            Sprite disabled = ImageFixtures.NewSprite(null, new Vector2(4f, 4f), Vector4.zero);
            selectable.spriteState = new SpriteState {pressedSprite = pressed, disabledSprite = disabled};
            selectable.transition = Selectable.Transition.SpriteTransition;
            var args = new PointerEventArgs(null);
            selectable.HandlePointerEnter(args);
            selectable.HandlePointerPress(args);
            Assert.AreEqual(pressed, image.overrideSprite);
            selectable.HandlePointerRelease(args);
            selectable.HandlePointerExit(args);
            Assert.AreEqual(image.sprite, image.overrideSprite);
            selectable.canInteract = false;
            Assert.AreEqual(disabled, image.overrideSprite);
            Object.DestroyImmediate(pressed);
            Object.DestroyImmediate(disabled);
            DestroyMade();
        }

        [Test]
        public void SettersActOnlyOnARealChange()
        {
            EventSystem system = NewEventSystem();
            ProbeButton selectable = New("Target");
            system.SetSelection(selectable.gameObject);
            selectable.states.Clear();
            selectable.canInteract = true;
            selectable.navigation = Navigation.AutoValue;
            selectable.colors = TransitionColors.defaultColorBlock;
            selectable.transition = Selectable.Transition.TintTransition;
            Assert.AreEqual(new string[0], selectable.states.ToArray());
            Assert.AreEqual(selectable.gameObject, system.selectedObject);
            selectable.canInteract = false;
            Assert.AreEqual(new[] {"Disabled"}, selectable.states.ToArray());
            Assert.IsNull(system.selectedObject, "a control that can no longer be used lets go of the selection");
            selectable.canInteract = false;
            Assert.AreEqual(1, selectable.states.Count);
            DestroyMade();
        }

        // Groups as interactable/ignores-parents per level, outermost first; the control is the
        // innermost level's child.
        [TestCase("no", false)]
        [TestCase("no,yes", false)]
        [TestCase("no,yes+ignore", true)]
        [TestCase("yes,no+ignore", false)]
        [TestCase("yes", true)]
        public void CanvasGroupsAboveDecideWhetherItCanBeUsed(string levels, bool expected)
        {
            Transform parent = null;
            foreach (string level in levels.Split(','))
            {
                var gameObject = new GameObject("Group", typeof(RectTransform));
                s_Made.Add(gameObject);
                gameObject.transform.SetParent(parent, false);
                CanvasGroup group = gameObject.AddComponent<CanvasGroup>();
                CanvasObjects.SetGroupFlags(group, level.StartsWith("yes"), true, level.EndsWith("+ignore"));
                parent = gameObject.transform;
            }
            ProbeButton selectable = New("Control", 0f, 0f, 100f, parent);
            Assert.AreEqual(expected, selectable.IsInteractive());
            selectable.enabled = false;
            selectable.states.Clear();
            selectable.enabled = true;
            Assert.AreEqual(new[] {expected ? "Normal at once" : "Disabled at once"}, selectable.states.ToArray());
            DestroyMade();
        }

        [Test]
        public void TheChangeHelpersCompareExactly()
        {
            var colour = new Color(0.5f, 0.5f, 0.5f, 1f);
            Assert.IsFalse(PropertyChange.AssignColorIfChanged(ref colour, new Color(0.5f, 0.5f, 0.5f, 1f)));
            Assert.IsTrue(PropertyChange.AssignColorIfChanged(ref colour, new Color(0.5f, 0.5f, 0.5000001f, 1f)), "a change Color's == would miss");
            Assert.AreEqual(0.5000001f, colour.b);
            var triggers = new TransitionTriggers();
            TransitionTriggers none = null;
            Assert.IsFalse(PropertyChange.AssignReferenceIfChanged(ref none, null));
            Assert.IsTrue(PropertyChange.AssignReferenceIfChanged(ref none, triggers));
            Assert.IsFalse(PropertyChange.AssignReferenceIfChanged(ref none, triggers));
            Assert.IsTrue(PropertyChange.AssignReferenceIfChanged(ref none, null));
            int count = 3;
            Assert.IsFalse(PropertyChange.AssignValueIfChanged(ref count, 3));
            Assert.IsTrue(PropertyChange.AssignValueIfChanged(ref count, 4));
        }

        [Test]
        public void EnabledSelectablesKeepTheirEnableOrder()
        {
            ProbeButton first = New("First");
            ProbeButton second = New("Second");
            first.enabled = false;
            first.enabled = true;
            List<Selectable> enabled = Selectable.enabledSelectables;
            Assert.IsTrue(enabled.IndexOf(second) >= 0 && enabled.IndexOf(second) < enabled.IndexOf(first));
            DestroyMade();
            Assert.IsFalse(enabled.Contains(first) || enabled.Contains(second));
        }
    }
}
