using System;
using System.Collections;
using System.Collections.Generic;
using KestuEngine.Events;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // One choice of a dropdown: a text, an image, either or both.
    [Serializable]
    public class DropdownOption
    {
        [SerializeField] string m_Text;
        [SerializeField] Sprite m_Image;

        public DropdownOption()
        {
        }

        public DropdownOption(string text)
        {
            m_Text = text;
        }

        public DropdownOption(Sprite image)
        {
            m_Image = image;
        }

        public DropdownOption(string text, Sprite image)
        {
            m_Text = text;
            m_Image = image;
        }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Sprite image { get { return m_Image; } set { m_Image = value; } }
    }

    [Serializable]
    public class DropdownOptionList
    {
        [SerializeField] List<DropdownOption> m_OptionEntries;

        public DropdownOptionList()
        {
            m_OptionEntries = new List<DropdownOption>();
        }

        public List<DropdownOption> options { get { return m_OptionEntries; } set { m_OptionEntries = value; } }
    }

    [Serializable]
    public class DropdownValueEvent : KestuEvent<int> {}

    // Placed on each item of an open list: hovering selects the item, cancelling closes the list.
    public class DropdownItemView : MonoBehaviour, PointerEnterReceiver, CancelReceiver
    {
        [SerializeField] Text m_Text;
        [SerializeField] Image m_Image;
        [SerializeField] RectTransform m_RectTransform;
        [SerializeField] Toggle m_Toggle;

        public Text text { get { return m_Text; } set { m_Text = value; } }
        public Image image { get { return m_Image; } set { m_Image = value; } }
        public RectTransform rectTransform { get { return m_RectTransform; } set { m_RectTransform = value; } }
        public Toggle toggle { get { return m_Toggle; } set { m_Toggle = value; } }

        public virtual void HandlePointerEnter(PointerEventArgs args)
        {
            EventSystem system = EventSystem.PrimarySystem;
            if (system != null)
                system.SetSelection(gameObject);
        }

        public virtual void HandleCancel(UIEventArgs args)
        {
            Dropdown dropdown = GetComponentInParent<Dropdown>();
            if (dropdown != null)
                dropdown.Hide();
        }
    }

    // A selectable showing the chosen option; clicked or submitted, it opens a copy of its
    // template as a list above everything else, with an invisible blocker behind it that closes
    // the list when tapped.
    [AddComponentMenu("UI/Dropdown", 35)]
    [RequiredComponent(typeof(RectTransform))]
    public class Dropdown : Selectable, PointerClickReceiver, SubmitReceiver, CancelReceiver
    {
        const float kFadeDuration = 0.15f;
        const int kListSortingOrder = 30000;

        static readonly DropdownOption s_NoOption = new DropdownOption();

        [SerializeField] RectTransform m_Template;
        [SerializeField] Text m_CaptionText;
        [SerializeField] Image m_CaptionImage;
        [SerializeField] Text m_ItemText;
        [SerializeField] Image m_ItemImage;
        [SerializeField] int m_Value;
        [SerializeField] DropdownOptionList m_Options = new DropdownOptionList();
        [SerializeField] DropdownValueEvent m_OnValueChanged = new DropdownValueEvent();

        GameObject m_ListObject;
        GameObject m_Blocker;
        readonly List<DropdownItemView> m_ItemViews = new List<DropdownItemView>();
        TweenRunner<FloatTween> m_FadeDriver;
        bool m_TemplateValid;
        readonly Vector3[] m_Corners = new Vector3[4];

        protected Dropdown()
        {
        }

        public RectTransform template
        {
            get { return m_Template; }
            set { m_Template = value; RefreshCaption(); }
        }

        public Text captionText
        {
            get { return m_CaptionText; }
            set { m_CaptionText = value; RefreshCaption(); }
        }

        public Image captionImage
        {
            get { return m_CaptionImage; }
            set { m_CaptionImage = value; RefreshCaption(); }
        }

        public Text itemText
        {
            get { return m_ItemText; }
            set { m_ItemText = value; RefreshCaption(); }
        }

        public Image itemImage
        {
            get { return m_ItemImage; }
            set { m_ItemImage = value; RefreshCaption(); }
        }

        // A null list is refused: it would break every later use of the options.
        public List<DropdownOption> options
        {
            get { return m_Options.options; }
            set
            {
                if (RejectNullOptions(value))
                    return;
                m_Options.options = value;
                RefreshCaption();
            }
        }

        public DropdownValueEvent onValueChanged
        {
            get { return m_OnValueChanged; }
            set { m_OnValueChanged = value; }
        }

        public int value
        {
            get { return m_Value; }
            set { SetValue(value); }
        }

        // The open list, while there is one (until its fade-out has ended).
        public GameObject listObject { get { return m_ListObject; } }
        public GameObject blocker { get { return m_Blocker; } }

        public void SetValue(int v)
        {
            if (Application.isPlaying && (v == m_Value || options.Count == 0))
                return;
            m_Value = Mathf.Clamp(v, 0, options.Count - 1);
            RefreshCaption();
            UISystemProfilerApi.AddMarker(UITexts.DropdownValueMarker, this);
            m_OnValueChanged.Invoke(m_Value);
        }

        public void AddOptions(List<DropdownOption> options)
        {
            if (RejectNullOptions(options))
                return;
            this.options.AddRange(options);
            RefreshCaption();
        }

        public void AddOptions(List<string> options)
        {
            if (RejectNullOptions(options))
                return;
            for (int i = 0; i < options.Count; i++)
                this.options.Add(new DropdownOption(options[i]));
            RefreshCaption();
        }

        public void AddOptions(List<Sprite> options)
        {
            if (RejectNullOptions(options))
                return;
            for (int i = 0; i < options.Count; i++)
                this.options.Add(new DropdownOption(options[i]));
            RefreshCaption();
        }

        bool RejectNullOptions(object list)
        {
            if (list != null)
                return false;
            Debug.LogError(UITexts.DropdownNullOptions, this);
            return true;
        }

        // The value is kept.
        public void ClearOptions()
        {
            options.Clear();
            RefreshCaption();
        }

        protected override void Awake()
        {
            base.Awake();
            m_FadeDriver = new TweenRunner<FloatTween>();
            m_FadeDriver.Init(this);
            if (m_CaptionImage)
                m_CaptionImage.enabled = m_CaptionImage.sprite != null;
            if (m_Template)
                m_Template.gameObject.SetActive(false);
        }

        protected override void Start()
        {
            base.Start();
            RefreshCaption();
        }

        public void RefreshCaption()
        {
            DropdownOption option = s_NoOption;
            List<DropdownOption> entries = options;
            if (entries.Count > 0)
                option = entries[Mathf.Clamp(m_Value, 0, entries.Count - 1)];
            if (m_CaptionText)
                m_CaptionText.text = option.text ?? string.Empty;
            if (m_CaptionImage)
            {
                m_CaptionImage.sprite = option.image;
                m_CaptionImage.enabled = m_CaptionImage.sprite != null;
            }
        }

        static T GetOrAddComponent<T>(GameObject gameObject) where T : Component
        {
            T component = gameObject.GetComponent<T>();
            if (!component)
                component = gameObject.AddComponent<T>();
            return component;
        }

        // The template must hold a toggle below its own object, in a rect transform, with the
        // item text and image inside it. Once it passes, the template gets its own sorting canvas,
        // a raycaster and a group for the fade.
        void ValidateTemplate()
        {
            m_TemplateValid = false;
            if (!m_Template)
            {
                Debug.LogError(UITexts.DropdownNoTemplate, this);
                return;
            }
            GameObject templateObject = m_Template.gameObject;
            templateObject.SetActive(true);
            Toggle itemToggle = m_Template.GetComponentInChildren<Toggle>();
            m_TemplateValid = true;
            if (!itemToggle || itemToggle.transform == m_Template)
            {
                m_TemplateValid = false;
                Debug.LogError(UITexts.DropdownTemplateWithoutItem, m_Template);
            }
            else if (!(itemToggle.transform.parent is RectTransform))
            {
                m_TemplateValid = false;
                Debug.LogError(UITexts.DropdownItemParentNotRect, m_Template);
            }
            else if (m_ItemText != null && !m_ItemText.transform.IsChildOf(itemToggle.transform))
            {
                m_TemplateValid = false;
                Debug.LogError(UITexts.DropdownItemTextOutsideItem, m_Template);
            }
            else if (m_ItemImage != null && !m_ItemImage.transform.IsChildOf(itemToggle.transform))
            {
                m_TemplateValid = false;
                Debug.LogError(UITexts.DropdownItemImageOutsideItem, m_Template);
            }
            if (!m_TemplateValid)
            {
                templateObject.SetActive(false);
                return;
            }

            DropdownItemView view = itemToggle.gameObject.AddComponent<DropdownItemView>();
            view.text = m_ItemText;
            view.image = m_ItemImage;
            view.toggle = itemToggle;
            view.rectTransform = (RectTransform)itemToggle.transform;

            Canvas listCanvas = GetOrAddComponent<Canvas>(templateObject);
            listCanvas.overrideSorting = true;
            listCanvas.sortingOrder = kListSortingOrder;
            GetOrAddComponent<GraphicRaycaster>(templateObject);
            GetOrAddComponent<CanvasGroup>(templateObject);
            templateObject.SetActive(false);
            m_TemplateValid = true;
        }

        public virtual void HandlePointerClick(PointerEventArgs args)
        {
            Show();
        }

        public virtual void HandleSubmit(UIEventArgs args)
        {
            Show();
        }

        public virtual void HandleCancel(UIEventArgs args)
        {
            Hide();
        }

        public void Show()
        {
            if (!IsLive() || !IsInteractive() || m_ListObject != null)
                return;
            if (!m_TemplateValid)
            {
                ValidateTemplate();
                if (!m_TemplateValid)
                    return;
            }

            // The nearest canvas is the one the list must stay inside.
            List<Canvas> canvases = TempListPool<Canvas>.Get();
            gameObject.GetComponentsInParent(false, canvases);
            if (canvases.Count == 0)
            {
                TempListPool<Canvas>.Release(canvases);
                return;
            }
            Canvas rootCanvas = canvases[0];
            TempListPool<Canvas>.Release(canvases);

            m_Template.gameObject.SetActive(true);
            m_ListObject = CreateListObject(m_Template.gameObject);
            m_ListObject.name = UITexts.DropdownListName;
            m_ListObject.SetActive(true);
            var listRect = (RectTransform)m_ListObject.transform;
            listRect.SetParent(m_Template.transform.parent, false);

            // A template changed after it passed is not checked again; one that lost its item
            // would leave the dropdown stuck open.
            DropdownItemView itemTemplate = m_ListObject.GetComponentInChildren<DropdownItemView>();
            if (itemTemplate == null)
            {
                Debug.LogError(UITexts.DropdownTemplateWithoutItem, m_Template);
                m_Template.gameObject.SetActive(false);
                DestroyListObject(m_ListObject);
                m_ListObject = null;
                return;
            }
            RectTransform itemRectTransform = itemTemplate.rectTransform;
            var content = (RectTransform)itemRectTransform.parent;
            itemTemplate.gameObject.SetActive(true);

            Rect contentRect = content.rect;
            Rect itemRect = itemRectTransform.rect;
            Vector2 itemPosition = itemRectTransform.localPosition;
            Vector2 offsetMin = itemRect.min - contentRect.min + itemPosition;
            Vector2 offsetMax = itemRect.max - contentRect.max + itemPosition;
            Vector2 itemSize = itemRect.size;

            m_ItemViews.Clear();
            Toggle previous = null;
            List<DropdownOption> entries = options;
            for (int i = 0; i < entries.Count; ++i)
            {
                DropdownItemView view = AddItemView(entries[i], itemTemplate, m_ItemViews);
                if (view == null)
                    continue;
                Toggle toggle = view.toggle;
                toggle.isChecked = m_Value == i;
                toggle.toggledEvent.AddListener(x => SelectItem(toggle));
                if (toggle.isChecked)
                    toggle.TakeSelection();
                if (previous != null)
                {
                    Navigation previousNavigation = previous.navigation;
                    Navigation toggleNavigation = toggle.navigation;
                    previousNavigation.mode = Navigation.Mode.Explicit;
                    toggleNavigation.mode = Navigation.Mode.Explicit;
                    previousNavigation.selectOnDown = toggle;
                    previousNavigation.selectOnRight = toggle;
                    toggleNavigation.selectOnLeft = previous;
                    toggleNavigation.selectOnUp = previous;
                    previous.navigation = previousNavigation;
                    toggle.navigation = toggleNavigation;
                }
                previous = toggle;
            }

            Vector2 contentSize = content.sizeDelta;
            contentSize.y = offsetMin.y + itemSize.y * m_ItemViews.Count - offsetMax.y;
            content.sizeDelta = contentSize;

            // A list taller than its items shrinks to them; it never grows.
            float extra = listRect.rect.height - content.rect.height;
            if (extra > 0f)
                listRect.sizeDelta = new Vector2(listRect.sizeDelta.x, listRect.sizeDelta.y - extra);

            // A list leaving the canvas on an axis opens on the other side. The corners are those
            // before any flip: a list out on both axes flips y from where it first stood.
            listRect.GetWorldCorners(m_Corners);
            var canvasRect = (RectTransform)rootCanvas.transform;
            Rect bounds = canvasRect.rect;
            for (int axis = 0; axis < 2; ++axis)
            {
                for (int i = 0; i < 4; ++i)
                {
                    Vector3 corner = canvasRect.InverseTransformPoint(m_Corners[i]);
                    if (corner[axis] < bounds.min[axis] || corner[axis] > bounds.max[axis])
                    {
                        RectTransformUtility.FlipLayoutOnAxis(listRect, axis, false, false);
                        break;
                    }
                }
            }

            // Bottom-up: item 0 ends at the top.
            int count = m_ItemViews.Count;
            for (int k = 0; k < count; ++k)
            {
                RectTransform itemRectK = m_ItemViews[k].rectTransform;
                itemRectK.anchorMin = new Vector2(itemRectK.anchorMin.x, 0f);
                itemRectK.anchorMax = new Vector2(itemRectK.anchorMax.x, 0f);
                itemRectK.anchoredPosition = new Vector2(itemRectK.anchoredPosition.x,
                    offsetMin.y + itemSize.y * (count - 1 - k) + itemSize.y * itemRectK.pivot.y);
                itemRectK.sizeDelta = new Vector2(itemRectK.sizeDelta.x, itemSize.y);
            }

            FadeList(kFadeDuration, 0f, 1f);
            m_Template.gameObject.SetActive(false);
            itemTemplate.gameObject.SetActive(false);
            m_Blocker = CreateBlocker(rootCanvas);
        }

        // Covers the whole canvas just below the list: a tap anywhere else closes it.
        protected virtual GameObject CreateBlocker(Canvas rootCanvas)
        {
            var blocker = new GameObject(UITexts.DropdownBlockerName, typeof(RectTransform));
            var rect = (RectTransform)blocker.transform;
            rect.SetParent(rootCanvas.transform, false);
            rect.anchorMin = Vector2.zero;
            rect.anchorMax = Vector2.one;
            rect.sizeDelta = Vector2.zero;

            Canvas blockerCanvas = blocker.AddComponent<Canvas>();
            blockerCanvas.overrideSorting = true;
            Canvas listCanvas = m_ListObject.GetComponent<Canvas>();
            blockerCanvas.sortingLayerID = listCanvas.sortingLayerID;
            blockerCanvas.sortingOrder = listCanvas.sortingOrder - 1;

            blocker.AddComponent<GraphicRaycaster>();
            blocker.AddComponent<CanvasRenderer>();
            Image image = blocker.AddComponent<Image>();
            image.color = Color.clear;
            Button button = blocker.AddComponent<Button>();
            button.onClick.AddListener(Hide);
            return blocker;
        }

        protected virtual void DestroyBlocker(GameObject blocker)
        {
            Destroy(blocker);
        }

        protected virtual GameObject CreateListObject(GameObject template)
        {
            return Instantiate(template);
        }

        protected virtual void DestroyListObject(GameObject listObject)
        {
            Destroy(listObject);
        }

        protected virtual DropdownItemView CreateItemView(DropdownItemView itemTemplate)
        {
            return Instantiate(itemTemplate);
        }

        // The views go with the list object.
        protected virtual void DestroyItemView(DropdownItemView view)
        {
        }

        DropdownItemView AddItemView(DropdownOption option, DropdownItemView itemTemplate, List<DropdownItemView> views)
        {
            DropdownItemView view = CreateItemView(itemTemplate);
            view.rectTransform.SetParent(itemTemplate.rectTransform.parent, false);
            view.gameObject.SetActive(true);
            view.gameObject.name = UITexts.DropdownItemPrefix + views.Count + (option.text != null ? UITexts.DropdownItemSeparator + option.text : string.Empty);
            if (view.toggle != null)
                view.toggle.isChecked = false;
            if (view.text)
                view.text.text = option.text;
            if (view.image)
            {
                view.image.sprite = option.image;
                view.image.enabled = view.image.sprite != null;
            }
            views.Add(view);
            return view;
        }

        // The blocker goes at once; the list fades out and goes after the fade, in real time.
        public void Hide()
        {
            if (m_ListObject != null)
            {
                FadeList(kFadeDuration, 0f);
                if (IsLive())
                    StartCoroutine(DestroyListAfterDelay(kFadeDuration));
            }
            if (m_Blocker != null)
                DestroyBlocker(m_Blocker);
            m_Blocker = null;
            TakeSelection();
        }

        void FadeList(float duration, float to)
        {
            CanvasGroup group = m_ListObject.GetComponent<CanvasGroup>();
            FadeList(duration, group.alpha, to);
        }

        void FadeList(float duration, float start, float to)
        {
            if (start.Equals(to))
                return;
            var tween = new FloatTween {duration = duration, startValue = start, targetValue = to, ignoreTimeScale = true};
            tween.AddChangeListener(SetListAlpha);
            m_FadeDriver.StartTween(tween);
        }

        void SetListAlpha(float alpha)
        {
            if (!m_ListObject)
                return;
            m_ListObject.GetComponent<CanvasGroup>().alpha = alpha;
        }

        IEnumerator DestroyListAfterDelay(float delay)
        {
            yield return new WaitForSecondsRealtime(delay);
            for (int i = 0; i < m_ItemViews.Count; i++)
            {
                if (m_ItemViews[i] != null)
                    DestroyItemView(m_ItemViews[i]);
            }
            m_ItemViews.Clear();
            if (m_ListObject != null)
                DestroyListObject(m_ListObject);
            m_ListObject = null;
        }

        // Child 0 of the content is the hidden item template.
        void SelectItem(Toggle toggle)
        {
            if (!toggle.isChecked)
                toggle.isChecked = true;
            int selectedIndex = -1;
            Transform toggleTransform = toggle.transform;
            Transform parent = toggleTransform.parent;
            for (int i = 0; i < parent.childCount; i++)
            {
                if (parent.GetChild(i) == toggleTransform)
                {
                    selectedIndex = i - 1;
                    break;
                }
            }
            if (selectedIndex < 0)
                return;
            SetValue(selectedIndex);
            Hide();
        }
    }
}
