using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The default control factory: where its objects go, their layers, and the controls it builds.
    public class ControlFactoryTests
    {
        static readonly DefaultControlFactory.Resources s_Resources = new DefaultControlFactory.Resources();

        [Test]
        public void WithoutAParentTheObjectStaysAtTheRootOnItsLayer()
        {
            var child = new GameObject("Child", typeof(RectTransform));
            child.layer = 3;
            DefaultControlFactory.AttachToParent(child, null);
            Assert.IsNull(child.transform.parent);
            Assert.AreEqual(3, child.layer);
            Object.DestroyImmediate(child);
        }

        [Test]
        public void UnderAParentTheObjectAndItsDescendantsTakeItsLayer()
        {
            var parent = new GameObject("Parent", typeof(RectTransform));
            parent.layer = 5;
            GameObject child = DefaultControlFactory.BuildToggle(s_Resources);
            var moved = new List<int>();
            DefaultControlFactory.AttachToParent(child, parent);
            Assert.AreSame(parent.transform, child.transform.parent);
            foreach (Transform each in child.GetComponentsInChildren<Transform>(true))
                moved.Add(each.gameObject.layer);
            Assert.AreEqual(new[] {5, 5, 5, 5}, moved.ToArray(), "toggle, background, check mark, label");
            Object.DestroyImmediate(parent);
        }

        // Each builder's root: its name, size and the components that make it.
        [TestCase(0, "Panel", 0f, 0f, "Image")]
        [TestCase(1, "Button", 160f, 30f, "Image Button")]
        [TestCase(2, "Text", 160f, 30f, "Text")]
        [TestCase(3, "Image", 100f, 100f, "Image")]
        [TestCase(4, "RawImage", 100f, 100f, "RawImage")]
        [TestCase(5, "Slider", 160f, 20f, "Slider")]
        [TestCase(6, "Scrollbar", 160f, 20f, "Image Scrollbar")]
        [TestCase(7, "Toggle", 160f, 20f, "Toggle")]
        [TestCase(8, "Dropdown", 160f, 30f, "Image Dropdown")]
        [TestCase(9, "Scroll View", 200f, 200f, "ScrollRect Image")]
        [TestCase(10, "InputField", 160f, 30f, "Image InputField")]
        public void BuildersMakeTheirRoots(int builder, string name, float width, float height, string components)
        {
            GameObject root = Build(builder);
            Assert.AreEqual(name, root.name);
            Assert.AreEqual(new Vector2(width, height), ((RectTransform)root.transform).sizeDelta);
            var names = new List<string>();
            foreach (MonoBehaviour behaviour in root.GetComponents<MonoBehaviour>())
                names.Add(behaviour.GetType().Name);
            Assert.AreEqual(components, string.Join(" ", names.ToArray()));
            Selectable selectable = root.GetComponent<Selectable>();
            if (selectable != null)
                Assert.AreEqual(TransitionColors.defaultColorBlock, selectable.colors, "the greys are not stored");
            Object.DestroyImmediate(root);
        }

        static GameObject Build(int builder)
        {
            switch (builder)
            {
                case 0: return DefaultControlFactory.BuildPanel(s_Resources);
                case 1: return DefaultControlFactory.BuildButton(s_Resources);
                case 2: return DefaultControlFactory.BuildText(s_Resources);
                case 3: return DefaultControlFactory.BuildImage(s_Resources);
                case 4: return DefaultControlFactory.BuildRawImage(s_Resources);
                case 5: return DefaultControlFactory.BuildSlider(s_Resources);
                case 6: return DefaultControlFactory.BuildScrollbar(s_Resources);
                case 7: return DefaultControlFactory.BuildToggle(s_Resources);
                case 8: return DefaultControlFactory.BuildDropdown(s_Resources);
                case 10: return DefaultControlFactory.BuildInputField(s_Resources);
                default: return DefaultControlFactory.BuildScrollView(s_Resources);
            }
        }

        [Test]
        public void AButtonHasASlicedImageAndACentredText()
        {
            GameObject button = DefaultControlFactory.BuildButton(s_Resources);
            Image image = button.GetComponent<Image>();
            Assert.AreEqual(Image.ImageType.Sliced, image.type);
            Assert.AreEqual(new Color(1f, 1f, 1f, 1f), image.color);
            Assert.AreSame(image, button.GetComponent<Button>().highlightGraphic);
            Text text = button.GetComponentInChildren<Text>();
            Assert.AreSame(button.transform, text.transform.parent);
            Assert.AreEqual(TextAnchor.MiddleCenter, text.alignment);
            Assert.AreEqual(4, (int)text.alignment);
            Assert.AreEqual("Button", text.text);
            Assert.AreEqual(new Color(50f / 255f, 50f / 255f, 50f / 255f, 1f), text.color);
            var rect = (RectTransform)text.transform;
            Assert.AreEqual(new[] {Vector2.zero, Vector2.one, Vector2.zero}, new[] {rect.anchorMin, rect.anchorMax, rect.sizeDelta});
            Object.DestroyImmediate(button);
        }

        // The field shows its value through the text child and its prompt through the
        // placeholder, both inset (10, 6) and (-10, -7) in the body.
        [Test]
        public void ABuiltInputFieldIsWiredToItsTextAndPlaceholder()
        {
            var canvasObject = new GameObject("Canvas", typeof(RectTransform));
            canvasObject.AddComponent<Canvas>().renderMode = RenderMode.ScreenSpaceOverlay;
            GameObject root = DefaultControlFactory.BuildInputField(s_Resources);
            DefaultControlFactory.AttachToParent(root, canvasObject);
            InputField field = root.GetComponent<InputField>();
            Image image = root.GetComponent<Image>();
            Assert.AreEqual(Image.ImageType.Sliced, image.type);
            Assert.AreEqual(new Color(1f, 1f, 1f, 1f), image.color);
            Assert.AreEqual(new[] {"Placeholder", "Text"}, new[] {root.transform.GetChild(0).name, root.transform.GetChild(1).name});
            Text text = field.textGraphic;
            var placeholder = (Text)field.placeholderGraphic;
            Assert.AreEqual("Text", text.name);
            Assert.AreEqual("Placeholder", placeholder.name);
            Assert.AreEqual("", text.text);
            Assert.IsFalse(text.richText);
            Assert.AreEqual(new Color(50f / 255f, 50f / 255f, 50f / 255f, 1f), text.color);
            Assert.AreEqual("Enter text...", placeholder.text);
            Assert.AreEqual(FontStyle.Italic, placeholder.fontStyle);
            Assert.AreEqual(2, (int)placeholder.fontStyle);
            Assert.AreEqual(new Color(50f / 255f, 50f / 255f, 50f / 255f, 0.5f), placeholder.color);
            foreach (Text each in new[] {text, placeholder})
            {
                var rect = (RectTransform)each.transform;
                Assert.AreEqual(new[] {Vector2.zero, Vector2.one, new Vector2(-20f, -13f), new Vector2(0f, -0.5f)},
                    new[] {rect.anchorMin, rect.anchorMax, rect.sizeDelta, rect.anchoredPosition}, each.name + ": offsets (10, 6) and (-10, -7)");
            }
            Object.DestroyImmediate(canvasObject);
        }

        [Test]
        public void TheValueControlsAreWired()
        {
            var resources = new DefaultControlFactory.Resources();
            GameObject slider = DefaultControlFactory.BuildSlider(resources);
            Slider sliderControl = slider.GetComponent<Slider>();
            Assert.AreEqual("Fill", sliderControl.fillBar.name);
            Assert.AreEqual("Handle", sliderControl.knob.name);
            Assert.AreSame(sliderControl.knob.GetComponent<Image>(), sliderControl.highlightGraphic);
            Assert.AreEqual(new Vector2(-5f, 0f), ((RectTransform)slider.transform.GetChild(1)).anchoredPosition);

            GameObject toggle = DefaultControlFactory.BuildToggle(resources);
            Toggle toggleControl = toggle.GetComponent<Toggle>();
            Assert.IsTrue(toggleControl.isChecked);
            Assert.AreEqual("Checkmark", toggleControl.checkMark.name);
            Assert.AreEqual("Background", toggleControl.highlightGraphic.name);
            var label = (RectTransform)toggle.transform.GetChild(1);
            Assert.AreEqual("Label", label.name);
            Assert.AreEqual(new[] {new Vector2(-28f, -3f), new Vector2(9f, -0.5f)}, new[] {label.sizeDelta, label.anchoredPosition}, "offsets (23, 1) and (-5, -2)");

            GameObject view = DefaultControlFactory.BuildScrollView(resources);
            ScrollRect scroll = view.GetComponent<ScrollRect>();
            Assert.AreEqual("Scrollbar Horizontal", scroll.horizontalScrollbar.name);
            Assert.AreEqual("Scrollbar Vertical", scroll.verticalScrollbar.name);
            Assert.AreEqual(GrowDirection.TowardTop, scroll.verticalScrollbar.growDirection);
            Assert.AreEqual(new object[] {ScrollRect.ScrollbarVisibility.AutoHideAndExpandViewport, -3f, -3f},
                new object[] {scroll.verticalScrollbarVisibility, scroll.horizontalScrollbarSpacing, scroll.verticalScrollbarSpacing});
            Assert.IsFalse(scroll.viewport.GetComponent<Mask>().showMaskGraphic);
            Assert.AreEqual(new Color(1f, 1f, 1f, 0.392f), view.GetComponent<Image>().color);
            Object.DestroyImmediate(slider);
            Object.DestroyImmediate(toggle);
            Object.DestroyImmediate(view);
        }

        // The built dropdown shows its first option and opens with its three items.
        [Test]
        public void ABuiltDropdownOpensWithThreeItems()
        {
            var canvasObject = new GameObject("Canvas", typeof(RectTransform));
            canvasObject.AddComponent<Canvas>().renderMode = RenderMode.ScreenSpaceOverlay;
            GameObject root = DefaultControlFactory.BuildDropdown(s_Resources);
            DefaultControlFactory.AttachToParent(root, canvasObject);
            Dropdown dropdown = root.GetComponent<Dropdown>();
            Assert.IsFalse(dropdown.template.gameObject.activeSelf);
            Assert.AreEqual("Option A", dropdown.captionText.text);
            Assert.AreEqual("Scrollbar", dropdown.template.GetComponent<ScrollRect>().verticalScrollbar.name);
            Engine.StepFrames(1);
            dropdown.Show();
            Transform content = dropdown.listObject.GetComponentInChildren<ScrollRect>().content;
            var texts = new List<string>();
            for (int i = 1; i < content.childCount; i++)
                texts.Add(content.GetChild(i).GetComponentInChildren<Text>().text);
            Assert.AreEqual(new[] {"Option A", "Option B", "Option C"}, texts.ToArray());
            Object.DestroyImmediate(canvasObject);
        }
    }
}
