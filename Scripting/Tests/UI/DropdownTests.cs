using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Dropdowns built by the control factory on an overlay canvas covering the host's 1000 x 500
    // screen (world units are pixels, y up). A dropdown of 160 x 30 centred at (500, 250) spans
    // x 420..580 and y 235..265; its list hangs from y 237 (2 above its bottom edge). In the
    // content the item is 20 high with 4 above and below it, so n items make a content of
    // 8 + 20n, item k centred 14 + 20k below the list's top.
    public class DropdownTests
    {
        static readonly List<string> s_Heard = new List<string>();

        sealed class Scene
        {
            public Canvas canvas;
            public ScriptedSource source;
            public Dropdown dropdown;

            public void Tap(Vector2 at)
            {
                source.Finger(1, at, 0);
                Engine.StepFrames(1);
                source.Finger(1, at, 3);
                Engine.StepFrames(1);
                source.touches.Clear();
                Engine.StepFrames(1);
            }

            public void Destroy()
            {
                Object.DestroyImmediate(canvas.gameObject);
                Object.DestroyImmediate(source.gameObject);
                s_Heard.Clear();
            }
        }

        static Scene NewScene(int optionCount, Vector2 position)
        {
            var scene = new Scene();
            StandaloneInputModule module;
            scene.source = PointerScene.System(out module);
            var canvasObject = new GameObject("Canvas", typeof(RectTransform));
            scene.canvas = canvasObject.AddComponent<Canvas>();
            scene.canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            canvasObject.AddComponent<GraphicRaycaster>();
            GameObject root = DefaultControlFactory.BuildDropdown(new DefaultControlFactory.Resources());
            DefaultControlFactory.AttachToParent(root, canvasObject);
            ((RectTransform)root.transform).anchoredPosition = position;
            scene.dropdown = root.GetComponent<Dropdown>();
            scene.dropdown.ClearOptions();
            var texts = new List<string>();
            for (int i = 0; i < optionCount; i++)
                texts.Add("Option " + i);
            scene.dropdown.AddOptions(texts);
            scene.dropdown.onValueChanged.AddListener(v => s_Heard.Add("value " + v));
            Engine.StepFrames(1);
            return scene;
        }

        static RectTransform ListRect(Dropdown dropdown)
        {
            return (RectTransform)dropdown.listObject.transform;
        }

        static float[] WorldYRange(RectTransform rect)
        {
            var corners = new Vector3[4];
            rect.GetWorldCorners(corners);
            return new[] {corners[0].y, corners[1].y};
        }

        static Toggle ItemToggle(Dropdown dropdown, int index)
        {
            Transform content = dropdown.listObject.GetComponentInChildren<ScrollRect>().content;
            return content.GetChild(index + 1).GetComponent<Toggle>();
        }

        [TestCase(3, 0, 0, 0, new string[0])]
        [TestCase(0, 0, 3, 0, new string[0])]
        [TestCase(3, 0, 7, 2, new[] {"value 2"})]
        [TestCase(3, 2, -5, 0, new[] {"value 0"})]
        public void SettingTheValue(int optionCount, int start, int set, int stored, string[] heard)
        {
            Scene scene = NewScene(optionCount, Vector2.zero);
            if (start != 0)
                scene.dropdown.value = start;
            s_Heard.Clear();
            scene.dropdown.SetValue(set);
            Assert.AreEqual(stored, scene.dropdown.value);
            Assert.AreEqual(heard, s_Heard.ToArray());
            scene.Destroy();
        }

        // The list copies the template beside it, sorted above everything with the blocker just
        // below it; the items are named after their options, the chosen one on and selected, and
        // each navigates explicitly to its neighbours.
        [Test]
        public void ATapOpensTheListOfItems()
        {
            Scene scene = NewScene(3, Vector2.zero);
            scene.dropdown.value = 1;
            scene.Tap(new Vector2(500f, 250f));
            Dropdown dropdown = scene.dropdown;
            Assert.IsNotNull(dropdown.listObject);
            Assert.AreEqual("Dropdown List", dropdown.listObject.name);
            Assert.AreSame(dropdown.transform, dropdown.listObject.transform.parent);
            Assert.IsFalse(dropdown.template.gameObject.activeSelf);
            Transform content = dropdown.listObject.GetComponentInChildren<ScrollRect>().content;
            var names = new List<string>();
            for (int i = 0; i < content.childCount; i++)
                names.Add(content.GetChild(i).name + (content.GetChild(i).gameObject.activeSelf ? "" : " (hidden)"));
            Assert.AreEqual(new[] {"Item (hidden)", "Item 0: Option 0", "Item 1: Option 1", "Item 2: Option 2"}, names.ToArray());
            Assert.AreEqual(new[] {false, true, false}, new[] {ItemToggle(dropdown, 0).isChecked, ItemToggle(dropdown, 1).isChecked, ItemToggle(dropdown, 2).isChecked});
            Assert.AreSame(ItemToggle(dropdown, 1).gameObject, EventSystem.PrimarySystem.selectedObject);
            Assert.AreEqual("Option 1", ItemToggle(dropdown, 1).GetComponentInChildren<Text>().text);

            Navigation middle = ItemToggle(dropdown, 1).navigation;
            Assert.AreEqual(Navigation.Mode.Explicit, middle.mode);
            Assert.AreSame(ItemToggle(dropdown, 0), middle.selectOnUp);
            Assert.AreSame(ItemToggle(dropdown, 0), middle.selectOnLeft);
            Assert.AreSame(ItemToggle(dropdown, 2), middle.selectOnDown);
            Assert.AreSame(ItemToggle(dropdown, 2), middle.selectOnRight);

            Canvas listCanvas = dropdown.listObject.GetComponent<Canvas>();
            Canvas blockerCanvas = dropdown.blocker.GetComponent<Canvas>();
            Assert.AreEqual(new object[] {true, 30000, true, 29999}, new object[] {listCanvas.overrideSorting, listCanvas.sortingOrder, blockerCanvas.overrideSorting, blockerCanvas.sortingOrder});
            Assert.AreSame(scene.canvas.transform, dropdown.blocker.transform.parent);
            Assert.AreEqual(Color.clear, dropdown.blocker.GetComponent<Image>().color);
            Assert.AreEqual(new[] {0f, 0f, 1000f, 500f}, WorldCorners((RectTransform)dropdown.blocker.transform));

            // Items bottom-up, item 0 at the top: centres 14, 34 and 54 below the list's top.
            for (int k = 0; k < 3; k++)
                Assert.AreEqual(new[] {237f - 24f - 20f * k, 237f - 4f - 20f * k}, WorldYRange((RectTransform)ItemToggle(dropdown, k).transform));
            scene.Tap(new Vector2(100f, 100f));
            scene.Destroy();
        }

        static float[] WorldCorners(RectTransform rect)
        {
            var corners = new Vector3[4];
            rect.GetWorldCorners(corners);
            return new[] {corners[0].x, corners[0].y, corners[2].x, corners[2].y};
        }

        // Fewer items than the template holds shrink the list to them; more never grow it.
        [TestCase(2, 48f, 48f)]
        [TestCase(10, 208f, 150f)]
        public void TheListShrinksToItsItems(int optionCount, float contentHeight, float listHeight)
        {
            Scene scene = NewScene(optionCount, Vector2.zero);
            scene.dropdown.Show();
            RectTransform list = ListRect(scene.dropdown);
            Assert.AreEqual(listHeight, list.rect.height);
            Assert.AreEqual(contentHeight, list.GetComponentInChildren<ScrollRect>().content.rect.height);
            Assert.AreEqual(new[] {237f - listHeight, 237f}, WorldYRange(list));
            scene.Destroy();
        }

        // At y 40..70 a list of 68 below would end at -30: it opens above, from 2 below the top.
        [Test]
        public void AListLeavingTheCanvasAtTheBottomOpensAbove()
        {
            Scene scene = NewScene(3, new Vector2(0f, -195f));
            scene.dropdown.Show();
            RectTransform list = ListRect(scene.dropdown);
            Assert.AreEqual(new Vector2(0.5f, 0f), list.pivot);
            Assert.AreEqual(new[] {new Vector2(0f, 1f), new Vector2(1f, 1f)}, new[] {list.anchorMin, list.anchorMax});
            Assert.AreEqual(new Vector2(0f, -2f), list.anchoredPosition);
            Assert.AreEqual(new[] {68f, 136f}, WorldYRange(list));
            Assert.AreEqual(new[] {420f, 580f}, new[] {WorldCorners(list)[0], WorldCorners(list)[2]}, "x is not flipped");
            scene.Destroy();
        }

        // The list fades in and out over 0.15 s of real time; the blocker goes at once, the list
        // when the fade-out has ended. Neither tap changes the value.
        [Test]
        public void ATapOnTheBlockerClosesWithoutAChange()
        {
            Scene scene = NewScene(3, Vector2.zero);
            scene.Tap(new Vector2(500f, 250f));
            GameObject list = scene.dropdown.listObject;
            Assert.IsNotNull(list);
            Engine.StepFrames(9);
            Assert.AreEqual(1f, list.GetComponent<CanvasGroup>().alpha);

            scene.source.Finger(1, new Vector2(100f, 100f), 0);
            Engine.StepFrames(1);
            scene.source.Finger(1, new Vector2(100f, 100f), 3);
            Engine.StepFrames(1);
            scene.source.touches.Clear();
            Assert.IsTrue(scene.dropdown.blocker == null);
            float closedAt = Time.realtimeSinceStartup;
            while (list != null && Time.realtimeSinceStartup - closedAt < 1f)
            {
                Assert.AreSame(list, scene.dropdown.listObject);
                Assert.IsTrue(Time.realtimeSinceStartup - closedAt < 0.15f + 1f / 60f, "the list stays only for the fade");
                Engine.StepFrames(1);
            }
            Assert.IsTrue(list == null);
            Assert.IsTrue(Time.realtimeSinceStartup - closedAt >= 0.15f - 1e-4f, (Time.realtimeSinceStartup - closedAt).ToString());
            Assert.IsNull(scene.dropdown.listObject);
            Assert.AreEqual(0, scene.dropdown.value);
            Assert.AreEqual(new string[0], s_Heard.ToArray());
            Assert.AreSame(scene.dropdown.gameObject, EventSystem.PrimarySystem.selectedObject);

            scene.Tap(new Vector2(500f, 250f));
            Assert.IsNotNull(scene.dropdown.listObject, "it opens again");
            scene.Destroy();
        }

        // Tapping an item chooses it and closes the list; the chosen item closes it silently.
        [TestCase(1, 1, new[] {"value 1"})]
        [TestCase(0, 0, new string[0])]
        public void TappingAnItemChoosesIt(int item, int value, string[] heard)
        {
            Scene scene = NewScene(3, Vector2.zero);
            scene.Tap(new Vector2(500f, 250f));
            scene.Tap(new Vector2(490f, 237f - 14f - 20f * item));
            Assert.AreEqual(value, scene.dropdown.value);
            Assert.AreEqual(heard, s_Heard.ToArray());
            Assert.AreEqual("Option " + value, scene.dropdown.captionText.text);
            Assert.IsTrue(scene.dropdown.blocker == null);
            Assert.IsNotNull(scene.dropdown.listObject, "fading out");
            Engine.StepFrames(12);
            Assert.IsNull(scene.dropdown.listObject);
            scene.Destroy();
        }

        [Test]
        public void AnOptionWithoutTextHasNoSeparatorAndAnEmptyCaption()
        {
            Scene scene = NewScene(0, Vector2.zero);
            Dropdown dropdown = scene.dropdown;
            dropdown.AddOptions(new List<DropdownOption> {new DropdownOption((Sprite)null), new DropdownOption("B")});
            Assert.AreEqual("", dropdown.captionText.text);
            dropdown.value = 1;
            Assert.AreEqual("B", dropdown.captionText.text);
            dropdown.value = 0;
            Assert.AreEqual("", dropdown.captionText.text);
            dropdown.Show();
            Assert.AreEqual("Item 0", ItemToggle(dropdown, 0).name);
            Assert.AreEqual("Item 1: B", ItemToggle(dropdown, 1).name);
            scene.Destroy();
        }

        // A null option list is refused and the options are kept.
        [Test]
        public void NullOptionsAreRefused()
        {
            Scene scene = NewScene(2, Vector2.zero);
            Log.Drain();
            scene.dropdown.options = null;
            scene.dropdown.AddOptions((List<string>)null);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(2, entries.Length);
            Assert.AreEqual("A dropdown's options cannot be null; the options are kept.", entries[0].message);
            Assert.AreEqual(2, scene.dropdown.options.Count);
            scene.Destroy();
        }

        // Each template fault logs its own error on every attempt to open, and the list never opens.
        [TestCase(0, "The dropdown has no template: it cannot open a list.")]
        [TestCase(1, "The dropdown template has no item: it needs a toggle below the template's own object.")]
        [TestCase(2, "The dropdown template has no item: it needs a toggle below the template's own object.")]
        [TestCase(3, "The dropdown template's item is not placed in a rect transform.")]
        [TestCase(4, "The dropdown's item text must be the template's item or lie below it.")]
        [TestCase(5, "The dropdown's item image must be the template's item or lie below it.")]
        public void ABadTemplateNeverOpens(int fault, string error)
        {
            Scene scene = NewScene(3, Vector2.zero);
            Dropdown dropdown = scene.dropdown;
            Toggle item = dropdown.template.GetComponentInChildren<Toggle>(true);
            switch (fault)
            {
                case 0:
                    dropdown.template = null;
                    break;
                case 1:
                    Object.DestroyImmediate(item);
                    break;
                case 2:
                    Object.DestroyImmediate(item);
                    dropdown.template.gameObject.AddComponent<Toggle>();
                    break;
                case 3:
                    var holder = new GameObject("Holder");
                    holder.transform.SetParent(dropdown.template, false);
                    var plain = new GameObject("Plain", typeof(RectTransform), typeof(Toggle));
                    plain.transform.SetParent(holder.transform, false);
                    Object.DestroyImmediate(item);
                    break;
                case 4:
                    dropdown.itemText = dropdown.captionText;
                    break;
                case 5:
                    dropdown.itemImage = dropdown.GetComponent<Image>();
                    break;
            }
            Log.Drain();
            for (int attempt = 0; attempt < 2; attempt++)
            {
                dropdown.Show();
                LogEntry[] entries = Log.Drain();
                Assert.AreEqual(1, entries.Length, "attempt " + attempt);
                Assert.AreEqual(error, entries[0].message);
                Assert.IsNull(dropdown.listObject);
                Assert.IsNull(dropdown.blocker);
                if (dropdown.template != null)
                    Assert.IsFalse(dropdown.template.gameObject.activeSelf);
            }
            scene.Destroy();
        }
    }
}
