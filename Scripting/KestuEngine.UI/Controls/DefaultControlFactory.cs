using System.Collections.Generic;

namespace KestuEngine.UI
{
    // Builds ready-made control hierarchies with the standard look from code: new game objects
    // with rect transforms, graphics and the control components wired together, drawn with the
    // caller's sprites. Each builder returns the root object, at the scene root.
    public static class DefaultControlFactory
    {
        // The sprites the controls are drawn with.
        public struct Resources
        {
            public Sprite standard;
            public Sprite background;
            public Sprite inputField;
            public Sprite knob;
            public Sprite checkmark;
            public Sprite dropdown;
            public Sprite mask;
        }

        const string kTextName = "Text";
        const string kDefaultText = "New Text";
        const string kInputPromptText = "Enter text...";
        static readonly string[] s_OptionTexts = {"Option A", "Option B", "Option C"};

        static readonly Vector2 s_ThickElementSize;
        static readonly Vector2 s_ThinElementSize;
        static readonly Vector2 s_ImageElementSize;
        static readonly Color s_DefaultSelectableColor;
        static readonly Color s_PanelColor;
        static readonly Color s_TextColor;

        static DefaultControlFactory()
        {
            s_ThickElementSize = new Vector2(160f, 30f);
            s_ThinElementSize = new Vector2(160f, 20f);
            s_ImageElementSize = new Vector2(100f, 100f);
            s_DefaultSelectableColor = new Color(1f, 1f, 1f, 1f);
            s_PanelColor = new Color(1f, 1f, 1f, 0.392f);
            s_TextColor = new Color(50f / 255f, 50f / 255f, 50f / 255f, 1f);
        }

        public static GameObject NewElementRoot(string name, Vector2 size)
        {
            var root = new GameObject(name, typeof(RectTransform));
            ((RectTransform)root.transform).sizeDelta = size;
            return root;
        }

        public static GameObject NewChildObject(string name, GameObject parent)
        {
            var child = new GameObject(name, typeof(RectTransform));
            AttachToParent(child, parent);
            return child;
        }

        public static void AttachToParent(GameObject child, GameObject parent)
        {
            if (parent == null)
                return;
            child.transform.SetParent(parent.transform, false);
            SetLayerDeep(child, parent.layer);
        }

        public static void SetLayerDeep(GameObject gameObject, int layer)
        {
            gameObject.layer = layer;
            Transform transform = gameObject.transform;
            for (int i = 0; i < transform.childCount; i++)
                SetLayerDeep(transform.GetChild(i).gameObject, layer);
        }

        public static void ApplyDefaultTextLook(Text text)
        {
            text.color = s_TextColor;
            text.UseBuiltinFont();
        }

        // Graphics draw through a canvas renderer of their own object.
        static Image AddImage(GameObject gameObject, Sprite sprite, bool sliced)
        {
            AddCanvasRenderer(gameObject);
            Image image = gameObject.AddComponent<Image>();
            image.sprite = sprite;
            if (sliced)
                image.type = Image.ImageType.Sliced;
            return image;
        }

        static Text AddText(GameObject gameObject)
        {
            AddCanvasRenderer(gameObject);
            return gameObject.AddComponent<Text>();
        }

        static void AddCanvasRenderer(GameObject gameObject)
        {
            if (gameObject.GetComponent<CanvasRenderer>() == null)
                gameObject.AddComponent<CanvasRenderer>();
        }

        static void FullStretch(RectTransform rect)
        {
            rect.anchorMin = Vector2.zero;
            rect.anchorMax = Vector2.one;
            rect.sizeDelta = Vector2.zero;
        }

        static RectTransform RectOf(GameObject gameObject)
        {
            return (RectTransform)gameObject.transform;
        }

        // Three opaque greys are made from a control's colours and none is stored back: which
        // states they would tint is not settled, so the control keeps its default colours.
        static Color[] StateGreys(TransitionColors colors)
        {
            return new[] {new Color(0.882f, 0.882f, 0.882f, 1f), new Color(0.698f, 0.698f, 0.698f, 1f), new Color(0.521f, 0.521f, 0.521f, 1f)};
        }

        public static GameObject BuildPanel(Resources resources)
        {
            GameObject panel = NewElementRoot("Panel", s_ThickElementSize);
            FullStretch(RectOf(panel));
            Image image = AddImage(panel, resources.background, true);
            image.color = s_PanelColor;
            return panel;
        }

        public static GameObject BuildButton(Resources resources)
        {
            GameObject button = NewElementRoot("Button", s_ThickElementSize);
            GameObject label = NewChildObject(kTextName, button);
            Image image = AddImage(button, resources.standard, true);
            image.color = s_DefaultSelectableColor;
            Button control = button.AddComponent<Button>();
            StateGreys(control.colors);
            Text text = AddText(label);
            text.text = button.name;
            text.alignment = TextAnchor.MiddleCenter;
            ApplyDefaultTextLook(text);
            FullStretch(RectOf(label));
            return button;
        }

        public static GameObject BuildText(Resources resources)
        {
            GameObject root = NewElementRoot(kTextName, s_ThickElementSize);
            Text text = AddText(root);
            text.text = kDefaultText;
            ApplyDefaultTextLook(text);
            return root;
        }

        public static GameObject BuildImage(Resources resources)
        {
            GameObject root = NewElementRoot("Image", s_ImageElementSize);
            AddCanvasRenderer(root);
            root.AddComponent<Image>();
            return root;
        }

        public static GameObject BuildRawImage(Resources resources)
        {
            GameObject root = NewElementRoot("RawImage", s_ImageElementSize);
            AddCanvasRenderer(root);
            root.AddComponent<RawImage>();
            return root;
        }

        public static GameObject BuildSlider(Resources resources)
        {
            GameObject root = NewElementRoot("Slider", s_ThinElementSize);
            GameObject background = NewChildObject("Background", root);
            GameObject fillArea = NewChildObject("Fill Area", root);
            GameObject fill = NewChildObject("Fill", fillArea);
            GameObject handleArea = NewChildObject("Handle Slide Area", root);
            GameObject handle = NewChildObject("Handle", handleArea);

            Image backgroundImage = AddImage(background, resources.background, true);
            backgroundImage.color = s_DefaultSelectableColor;
            RectTransform backgroundRect = RectOf(background);
            backgroundRect.anchorMin = new Vector2(0f, 0.25f);
            backgroundRect.anchorMax = new Vector2(1f, 0.75f);
            backgroundRect.sizeDelta = Vector2.zero;

            RectTransform fillAreaRect = RectOf(fillArea);
            fillAreaRect.anchorMin = new Vector2(0f, 0.25f);
            fillAreaRect.anchorMax = new Vector2(1f, 0.75f);
            fillAreaRect.anchoredPosition = new Vector2(-5f, 0f);
            fillAreaRect.sizeDelta = new Vector2(-20f, 0f);

            Image fillImage = AddImage(fill, resources.standard, true);
            fillImage.color = s_DefaultSelectableColor;
            RectOf(fill).sizeDelta = new Vector2(10f, 0f);

            RectTransform handleAreaRect = RectOf(handleArea);
            handleAreaRect.sizeDelta = new Vector2(-20f, 0f);
            handleAreaRect.anchorMin = Vector2.zero;
            handleAreaRect.anchorMax = Vector2.one;

            Image handleImage = AddImage(handle, resources.knob, false);
            handleImage.color = s_DefaultSelectableColor;
            RectOf(handle).sizeDelta = new Vector2(20f, 0f);

            Slider slider = root.AddComponent<Slider>();
            slider.fillBar = RectOf(fill);
            slider.knob = RectOf(handle);
            slider.highlightGraphic = handleImage;
            slider.growDirection = GrowDirection.TowardRight;
            StateGreys(slider.colors);
            return root;
        }

        public static GameObject BuildScrollbar(Resources resources)
        {
            GameObject root = NewElementRoot("Scrollbar", s_ThinElementSize);
            GameObject slidingArea = NewChildObject("Sliding Area", root);
            GameObject handle = NewChildObject("Handle", slidingArea);

            Image backgroundImage = AddImage(root, resources.background, true);
            backgroundImage.color = s_DefaultSelectableColor;

            Image handleImage = AddImage(handle, resources.standard, true);
            handleImage.color = s_DefaultSelectableColor;

            RectTransform slidingAreaRect = RectOf(slidingArea);
            slidingAreaRect.sizeDelta = new Vector2(-20f, -20f);
            slidingAreaRect.anchorMin = Vector2.zero;
            slidingAreaRect.anchorMax = Vector2.one;

            RectOf(handle).sizeDelta = new Vector2(20f, 20f);

            Scrollbar scrollbar = root.AddComponent<Scrollbar>();
            scrollbar.knob = RectOf(handle);
            scrollbar.highlightGraphic = handleImage;
            StateGreys(scrollbar.colors);
            return root;
        }

        public static GameObject BuildToggle(Resources resources)
        {
            GameObject root = NewElementRoot("Toggle", s_ThinElementSize);
            GameObject background = NewChildObject("Background", root);
            GameObject checkmark = NewChildObject("Checkmark", background);
            GameObject label = NewChildObject("Label", root);

            Toggle toggle = root.AddComponent<Toggle>();
            toggle.isChecked = true;

            Image backgroundImage = AddImage(background, resources.standard, true);
            backgroundImage.color = s_DefaultSelectableColor;

            Image checkmarkImage = AddImage(checkmark, resources.checkmark, false);

            Text labelText = AddText(label);
            labelText.text = root.name;
            ApplyDefaultTextLook(labelText);

            toggle.checkMark = checkmarkImage;
            toggle.highlightGraphic = backgroundImage;
            StateGreys(toggle.colors);

            RectTransform backgroundRect = RectOf(background);
            backgroundRect.anchorMin = new Vector2(0f, 1f);
            backgroundRect.anchorMax = new Vector2(0f, 1f);
            backgroundRect.anchoredPosition = new Vector2(10f, -10f);
            backgroundRect.sizeDelta = new Vector2(20f, 20f);

            RectTransform checkmarkRect = RectOf(checkmark);
            checkmarkRect.anchorMin = new Vector2(0.5f, 0.5f);
            checkmarkRect.anchorMax = new Vector2(0.5f, 0.5f);
            checkmarkRect.anchoredPosition = Vector2.zero;
            checkmarkRect.sizeDelta = new Vector2(20f, 20f);

            RectTransform labelRect = RectOf(label);
            labelRect.anchorMin = Vector2.zero;
            labelRect.anchorMax = Vector2.one;
            labelRect.offsetMin = new Vector2(23f, 1f);
            labelRect.offsetMax = new Vector2(-5f, -2f);
            return root;
        }

        public static GameObject BuildInputField(Resources resources)
        {
            GameObject root = NewElementRoot("InputField", s_ThickElementSize);
            GameObject placeholder = NewChildObject("Placeholder", root);
            GameObject textObject = NewChildObject(kTextName, root);

            Image image = AddImage(root, resources.inputField, true);
            image.color = s_DefaultSelectableColor;
            InputField field = root.AddComponent<InputField>();
            StateGreys(field.colors);

            Text text = AddText(textObject);
            text.text = string.Empty;
            text.richText = false;
            ApplyDefaultTextLook(text);

            Text prompt = AddText(placeholder);
            prompt.text = kInputPromptText;
            prompt.fontStyle = FontStyle.Italic;
            Color promptColour = text.color;
            promptColour.a *= 0.5f;
            prompt.color = promptColour;

            InsetTextRect(RectOf(textObject));
            InsetTextRect(RectOf(placeholder));
            field.textGraphic = text;
            field.placeholderGraphic = prompt;
            return root;
        }

        static void InsetTextRect(RectTransform rect)
        {
            rect.anchorMin = Vector2.zero;
            rect.anchorMax = Vector2.one;
            rect.sizeDelta = Vector2.zero;
            rect.offsetMin = new Vector2(10f, 6f);
            rect.offsetMax = new Vector2(-10f, -7f);
        }

        public static GameObject BuildDropdown(Resources resources)
        {
            GameObject root = NewElementRoot("Dropdown", s_ThickElementSize);
            GameObject label = NewChildObject("Label", root);
            GameObject arrow = NewChildObject("Arrow", root);
            GameObject template = NewChildObject("Template", root);
            GameObject viewport = NewChildObject("Viewport", template);
            GameObject content = NewChildObject("Content", viewport);
            GameObject item = NewChildObject("Item", content);
            GameObject itemBackground = NewChildObject("Item Background", item);
            GameObject itemCheckmark = NewChildObject("Item Checkmark", item);
            GameObject itemLabel = NewChildObject("Item Label", item);

            GameObject scrollbarObject = BuildScrollbar(resources);
            AttachToParent(scrollbarObject, template);
            Scrollbar scrollbar = scrollbarObject.GetComponent<Scrollbar>();
            scrollbar.ChangeDirection(GrowDirection.TowardTop, true);
            RectTransform scrollbarRect = RectOf(scrollbarObject);
            scrollbarRect.anchorMin = new Vector2(1f, 0f);
            scrollbarRect.anchorMax = new Vector2(1f, 1f);
            scrollbarRect.pivot = new Vector2(1f, 1f);
            scrollbarRect.sizeDelta = new Vector2(scrollbarRect.sizeDelta.x, 0f);

            Text itemLabelText = AddText(itemLabel);
            ApplyDefaultTextLook(itemLabelText);
            itemLabelText.alignment = TextAnchor.MiddleLeft;

            Image itemBackgroundImage = AddImage(itemBackground, null, false);
            itemBackgroundImage.color = new Color32(245, 245, 245, 255);

            Image itemCheckmarkImage = AddImage(itemCheckmark, resources.checkmark, false);

            Toggle itemToggle = item.AddComponent<Toggle>();
            itemToggle.highlightGraphic = itemBackgroundImage;
            itemToggle.checkMark = itemCheckmarkImage;
            itemToggle.isChecked = true;

            AddImage(template, resources.standard, true);
            ScrollRect scrollRect = template.AddComponent<ScrollRect>();
            scrollRect.content = RectOf(content);
            scrollRect.viewport = RectOf(viewport);
            scrollRect.horizontal = false;
            scrollRect.movementType = ScrollRect.MovementType.Clamped;
            scrollRect.verticalScrollbar = scrollbar;
            scrollRect.verticalScrollbarVisibility = ScrollRect.ScrollbarVisibility.AutoHideAndExpandViewport;
            scrollRect.verticalScrollbarSpacing = -3f;

            Mask viewportMask = viewport.AddComponent<Mask>();
            viewportMask.showMaskGraphic = false;
            AddImage(viewport, resources.mask, true);

            Text labelText = AddText(label);
            ApplyDefaultTextLook(labelText);
            labelText.alignment = TextAnchor.MiddleLeft;

            AddImage(arrow, resources.dropdown, false);

            Image backgroundImage = AddImage(root, resources.standard, true);
            backgroundImage.color = s_DefaultSelectableColor;
            Dropdown dropdown = root.AddComponent<Dropdown>();
            dropdown.highlightGraphic = backgroundImage;
            StateGreys(dropdown.colors);
            dropdown.template = RectOf(template);
            dropdown.captionText = labelText;
            dropdown.itemText = itemLabelText;

            itemLabelText.text = s_OptionTexts[0];
            var options = new List<DropdownOption>(s_OptionTexts.Length);
            for (int i = 0; i < s_OptionTexts.Length; i++)
                options.Add(new DropdownOption(s_OptionTexts[i]));
            dropdown.AddOptions(options);
            dropdown.RefreshCaption();

            RectTransform labelRect = RectOf(label);
            labelRect.anchorMin = Vector2.zero;
            labelRect.anchorMax = Vector2.one;
            labelRect.offsetMin = new Vector2(10f, 6f);
            labelRect.offsetMax = new Vector2(-25f, -7f);

            RectTransform arrowRect = RectOf(arrow);
            arrowRect.anchorMin = new Vector2(1f, 0.5f);
            arrowRect.anchorMax = new Vector2(1f, 0.5f);
            arrowRect.sizeDelta = new Vector2(20f, 20f);
            arrowRect.anchoredPosition = new Vector2(-15f, 0f);

            RectTransform templateRect = RectOf(template);
            templateRect.anchorMin = Vector2.zero;
            templateRect.anchorMax = new Vector2(1f, 0f);
            templateRect.pivot = new Vector2(0.5f, 1f);
            templateRect.anchoredPosition = new Vector2(0f, 2f);
            templateRect.sizeDelta = new Vector2(0f, 150f);

            RectTransform viewportRect = RectOf(viewport);
            viewportRect.anchorMin = Vector2.zero;
            viewportRect.anchorMax = Vector2.one;
            viewportRect.sizeDelta = new Vector2(-18f, 0f);
            viewportRect.pivot = new Vector2(0f, 1f);

            RectTransform contentRect = RectOf(content);
            contentRect.anchorMin = new Vector2(0f, 1f);
            contentRect.anchorMax = Vector2.one;
            contentRect.pivot = new Vector2(0.5f, 1f);
            contentRect.anchoredPosition = Vector2.zero;
            contentRect.sizeDelta = new Vector2(0f, 28f);

            RectTransform itemRect = RectOf(item);
            itemRect.anchorMin = new Vector2(0f, 0.5f);
            itemRect.anchorMax = new Vector2(1f, 0.5f);
            itemRect.sizeDelta = new Vector2(0f, 20f);

            FullStretch(RectOf(itemBackground));

            RectTransform itemCheckmarkRect = RectOf(itemCheckmark);
            itemCheckmarkRect.anchorMin = new Vector2(0f, 0.5f);
            itemCheckmarkRect.anchorMax = new Vector2(0f, 0.5f);
            itemCheckmarkRect.sizeDelta = new Vector2(20f, 20f);
            itemCheckmarkRect.anchoredPosition = new Vector2(10f, 0f);

            RectTransform itemLabelRect = RectOf(itemLabel);
            itemLabelRect.anchorMin = Vector2.zero;
            itemLabelRect.anchorMax = Vector2.one;
            itemLabelRect.offsetMin = new Vector2(20f, 1f);
            itemLabelRect.offsetMax = new Vector2(-10f, -2f);

            template.SetActive(false);
            return root;
        }

        public static GameObject BuildScrollView(Resources resources)
        {
            GameObject root = NewElementRoot("Scroll View", new Vector2(200f, 200f));
            GameObject viewport = NewChildObject("Viewport", root);
            GameObject content = NewChildObject("Content", viewport);

            GameObject horizontalObject = BuildScrollbar(resources);
            horizontalObject.name = "Scrollbar Horizontal";
            AttachToParent(horizontalObject, root);
            RectTransform horizontalRect = RectOf(horizontalObject);
            horizontalRect.anchorMin = Vector2.zero;
            horizontalRect.anchorMax = new Vector2(1f, 0f);
            horizontalRect.pivot = Vector2.zero;
            horizontalRect.sizeDelta = new Vector2(0f, horizontalRect.sizeDelta.y);

            GameObject verticalObject = BuildScrollbar(resources);
            verticalObject.name = "Scrollbar Vertical";
            AttachToParent(verticalObject, root);
            verticalObject.GetComponent<Scrollbar>().ChangeDirection(GrowDirection.TowardTop, true);
            RectTransform verticalRect = RectOf(verticalObject);
            verticalRect.anchorMin = new Vector2(1f, 0f);
            verticalRect.anchorMax = Vector2.one;
            verticalRect.pivot = Vector2.one;
            verticalRect.sizeDelta = new Vector2(verticalRect.sizeDelta.x, 0f);

            RectTransform viewportRect = RectOf(viewport);
            FullStretch(viewportRect);
            viewportRect.pivot = new Vector2(0f, 1f);
            Mask viewportMask = viewport.AddComponent<Mask>();
            viewportMask.showMaskGraphic = false;
            AddImage(viewport, resources.mask, true);

            RectTransform contentRect = RectOf(content);
            contentRect.anchorMin = new Vector2(0f, 1f);
            contentRect.anchorMax = Vector2.one;
            contentRect.sizeDelta = new Vector2(0f, 300f);
            contentRect.pivot = new Vector2(0f, 1f);

            ScrollRect scrollRect = root.AddComponent<ScrollRect>();
            scrollRect.content = contentRect;
            scrollRect.viewport = viewportRect;
            scrollRect.horizontalScrollbar = horizontalObject.GetComponent<Scrollbar>();
            scrollRect.verticalScrollbar = verticalObject.GetComponent<Scrollbar>();
            scrollRect.horizontalScrollbarVisibility = ScrollRect.ScrollbarVisibility.AutoHideAndExpandViewport;
            scrollRect.verticalScrollbarVisibility = ScrollRect.ScrollbarVisibility.AutoHideAndExpandViewport;
            scrollRect.horizontalScrollbarSpacing = -3f;
            scrollRect.verticalScrollbarSpacing = -3f;

            Image image = AddImage(root, resources.background, true);
            image.color = s_PanelColor;
            return root;
        }
    }
}
