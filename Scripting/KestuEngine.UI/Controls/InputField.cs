using System;
using KestuEngine.Events;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // One editable line (or block) of text. The value is shown through a separate text graphic;
    // presets of content fix the entry kind, keyboard kind, character rule and line mode
    // together. Focus is asked for by select, click, submit or script and taken in the next
    // LateUpdate, never inside an event callback.
    [AddComponentMenu("UI/Input Field", 31)]
    public partial class InputField : Selectable, SelectionTickReceiver, SubmitReceiver, PointerClickReceiver, DragBeginReceiver, DragReceiver,
        DragEndReceiver, IRebuildable, ILayoutSizeSource
    {
        public enum InputContentKind
        {
            AnyText = 0,
            AutocorrectText = 1,
            WholeNumber = 2,
            FractionalNumber = 3,
            LettersAndDigits = 4,
            PersonName = 5,
            MailAddress = 6,
            SecretText = 7,
            SecretDigits = 8,
            Individual = 9,
        }

        public enum InputEntryKind
        {
            PlainEntry = 0,
            AutocorrectEntry = 1,
            MaskedEntry = 2,
        }

        public enum InputLineMode
        {
            OneLine = 0,
            LinesReturnEnds = 1,
            LinesReturnBreaks = 2,
        }

        public enum CharacterRule
        {
            NoRule = 0,
            IntegerRule = 1,
            DecimalRule = 2,
            AlphanumericRule = 3,
            NameRule = 4,
            MailRule = 5,
        }

        public enum EditResult
        {
            KeepEditing = 0,
            StopEditing = 1,
        }

        // 0 rejects the character; with several targets the last one's answer counts.
        public delegate char CharacterFilter(string text, int charIndex, char addedChar);

        [Serializable]
        public class EditEndedEvent : KestuEvent<string> {}

        [Serializable]
        public class TextChangedEvent : KestuEvent<string> {}

        [FormerlySerializedAs("text")]
        [SerializeField] protected Text m_TextGraphic;
        [SerializeField] protected Graphic m_PlaceholderGraphic;
        [SerializeField] InputContentKind m_ContentKind = InputContentKind.AnyText;
        [FormerlySerializedAs("inputType")]
        [SerializeField] InputEntryKind m_EntryKind = InputEntryKind.PlainEntry;
        [FormerlySerializedAs("asteriskChar")]
        [SerializeField] char m_MaskChar = '*';
        [FormerlySerializedAs("keyboardType")]
        [SerializeField] TouchScreenKeyboardType m_KeyboardKind = TouchScreenKeyboardType.Default;
        [SerializeField] InputLineMode m_LineMode = InputLineMode.OneLine;
        [FormerlySerializedAs("hideMobileInput")]
        [SerializeField] bool m_HideKeyboardTextBox = false;
        [FormerlySerializedAs("validation")]
        [SerializeField] CharacterRule m_CharacterRule = CharacterRule.NoRule;
        [FormerlySerializedAs("characterLimit")]
        [SerializeField] int m_MaxCharacters = 0;
        [FormerlySerializedAs("onSubmit")]
        [FormerlySerializedAs("m_OnSubmit")]
        [FormerlySerializedAs("m_EndEdit")]
        [SerializeField] EditEndedEvent m_OnEditEnded = new EditEndedEvent();
        [FormerlySerializedAs("onValueChange")]
        [FormerlySerializedAs("m_OnValueChange")]
        [SerializeField] TextChangedEvent m_OnTextChanged = new TextChangedEvent();
        [FormerlySerializedAs("onValidateInput")]
        [SerializeField] CharacterFilter m_CharacterFilter;
        [SerializeField] Color m_CaretTint = new Color(50f / 255f, 50f / 255f, 50f / 255f, 1f);
        [SerializeField] bool m_UseCaretTint = false;
        [FormerlySerializedAs("selectionColor")]
        [SerializeField] Color m_SelectionTint = new Color(168f / 255f, 206f / 255f, 1f, 192f / 255f);
        [FormerlySerializedAs("mValue")]
        [SerializeField] protected string m_Value = string.Empty;
        [Range(0f, 4f)]
        [SerializeField] float m_CaretBlinksPerSecond = 0.85f;
        [Range(1, 5)]
        [SerializeField] int m_CaretThickness = 1;
        [SerializeField] bool m_IsReadOnly = false;

        protected TouchScreenKeyboard m_Keyboard;
        protected int m_AnchorIndex;
        protected int m_FocusIndex;
        protected RectTransform m_CaretRectTransform;
        protected CanvasRenderer m_CaretRenderer;
        protected UIVertex[] m_CaretVertices;
        TextGenerator m_InputGenerator;
        bool m_RefreshGuard;
        Mesh m_CaretMesh;
        bool m_HasInputFocus;
        bool m_ActivateAtNextUpdate;
        protected bool m_DragActive;
        protected bool m_DragOutside;
        protected bool m_CaretVisible;
        protected Coroutine m_BlinkRoutine;
        protected Coroutine m_DragRoutine;
        protected float m_BlinkStartTime;
        protected int m_WindowStart;
        protected int m_WindowEnd;
        string m_StartingValue = string.Empty;
        bool m_EditCancelled;
        bool m_FocusLookApplied;
        protected WaitForSecondsRealtime m_ScrollWait;
        readonly Event m_EventBuffer;

        // The three callbacks the field keeps on its text graphic, made once so that they can be
        // taken off again.
        readonly EventAction m_CaretRebuildCallback;
        readonly EventAction m_RefreshCallback;
        readonly EventAction m_CaretMaterialCallback;

        protected InputField()
        {
            m_EventBuffer = new Event();
            m_CaretRebuildCallback = RequestCaretRebuild;
            m_RefreshCallback = RefreshDisplayedText;
            m_CaretMaterialCallback = RefreshCaretMaterial;
            ApplyWrapMode();
        }

        protected TextGenerator inputGenerator
        {
            get
            {
                if (m_InputGenerator == null)
                    m_InputGenerator = new TextGenerator();
                return m_InputGenerator;
            }
        }

        public Text textGraphic
        {
            get { return m_TextGraphic; }
            set
            {
                if (m_TextGraphic == value)
                    return;
                if (m_TextGraphic != null)
                    RemoveTextGraphicCallbacks();
                m_TextGraphic = value;
                ApplyWrapMode();
                if (m_TextGraphic != null)
                    AddTextGraphicCallbacks();
            }
        }

        public Graphic placeholderGraphic
        {
            get { return m_PlaceholderGraphic; }
            set { PropertyChange.AssignReferenceIfChanged(ref m_PlaceholderGraphic, value); }
        }

        public InputContentKind contentKind
        {
            get { return m_ContentKind; }
            set
            {
                if (PropertyChange.AssignValueIfChanged(ref m_ContentKind, value))
                    ApplyContentKind();
            }
        }

        public InputLineMode lineMode
        {
            get { return m_LineMode; }
            set
            {
                if (!PropertyChange.AssignValueIfChanged(ref m_LineMode, value))
                    return;
                SwitchToIndividualUnless(InputContentKind.AnyText, InputContentKind.AutocorrectText);
                ApplyWrapMode();
            }
        }

        public InputEntryKind entryKind
        {
            get { return m_EntryKind; }
            set
            {
                if (PropertyChange.AssignValueIfChanged(ref m_EntryKind, value))
                    SwitchToIndividual();
            }
        }

        public TouchScreenKeyboardType keyboardKind
        {
            get { return m_KeyboardKind; }
            set
            {
                if (PropertyChange.AssignValueIfChanged(ref m_KeyboardKind, value))
                    SwitchToIndividual();
            }
        }

        public CharacterRule characterRule
        {
            get { return m_CharacterRule; }
            set
            {
                if (PropertyChange.AssignValueIfChanged(ref m_CharacterRule, value))
                    SwitchToIndividual();
            }
        }

        // A negative limit is none; the value already held is not cut.
        public int maxCharacters
        {
            get { return m_MaxCharacters; }
            set
            {
                int requested = value;
                if (!PropertyChange.AssignValueIfChanged(ref m_MaxCharacters, Math.Max(0, value)))
                    return;
                RefreshDisplayedText();
                if (m_Keyboard != null)
                    m_Keyboard.characterLimit = requested;
            }
        }

        public char maskChar
        {
            get { return m_MaskChar; }
            set
            {
                if (PropertyChange.AssignValueIfChanged(ref m_MaskChar, value))
                    RefreshDisplayedText();
            }
        }

        public EditEndedEvent onEditEnded
        {
            get { return m_OnEditEnded; }
            set { PropertyChange.AssignReferenceIfChanged(ref m_OnEditEnded, value); }
        }

        public TextChangedEvent onValueChanged
        {
            get { return m_OnTextChanged; }
            set { PropertyChange.AssignReferenceIfChanged(ref m_OnTextChanged, value); }
        }

        [Obsolete("onValueChange has been renamed to onValueChanged")]
        public TextChangedEvent onValueChange
        {
            get { return onValueChanged; }
            set { onValueChanged = value; }
        }

        public CharacterFilter characterFilter
        {
            get { return m_CharacterFilter; }
            set { PropertyChange.AssignReferenceIfChanged(ref m_CharacterFilter, value); }
        }

        public Color caretTint
        {
            get { return m_CaretTint; }
            set
            {
                if (PropertyChange.AssignColorIfChanged(ref m_CaretTint, value))
                    RequestCaretRebuild();
            }
        }

        public bool useCaretTint
        {
            get { return m_UseCaretTint; }
            set
            {
                if (PropertyChange.AssignValueIfChanged(ref m_UseCaretTint, value))
                    RequestCaretRebuild();
            }
        }

        public Color selectionTint
        {
            get { return m_SelectionTint; }
            set
            {
                if (PropertyChange.AssignColorIfChanged(ref m_SelectionTint, value))
                    RequestCaretRebuild();
            }
        }

        public float caretBlinksPerSecond
        {
            get { return m_CaretBlinksPerSecond; }
            set
            {
                if (PropertyChange.AssignValueIfChanged(ref m_CaretBlinksPerSecond, value) && m_HasInputFocus)
                    EnsureBlinking();
            }
        }

        public int caretThickness
        {
            get { return m_CaretThickness; }
            set
            {
                if (PropertyChange.AssignValueIfChanged(ref m_CaretThickness, value))
                    RequestCaretRebuild();
            }
        }

        public bool isReadOnly
        {
            get { return m_IsReadOnly; }
            set { m_IsReadOnly = value; }
        }

        public bool hideKeyboardTextBox
        {
            get { return m_HideKeyboardTextBox; }
            set { PropertyChange.AssignValueIfChanged(ref m_HideKeyboardTextBox, value); }
        }

        public Color caretColor
        {
            get { return m_UseCaretTint ? m_CaretTint : m_TextGraphic.color; }
        }

        public string value
        {
            get { return m_Value; }
            set { SetValue(value); }
        }

        public bool hasInputFocus { get { return m_HasInputFocus; } }
        public bool editCancelled { get { return m_EditCancelled; } }
        public TouchScreenKeyboard activeKeyboard { get { return m_Keyboard; } }

        public bool isMultiLine
        {
            get { return m_LineMode == InputLineMode.LinesReturnEnds || m_LineMode == InputLineMode.LinesReturnBreaks; }
        }

        // The four settings a preset fixes are written directly: their setters would switch the
        // content kind to Individual.
        void ApplyContentKind()
        {
            switch (m_ContentKind)
            {
                case InputContentKind.AnyText:
                    ApplyPreset(m_LineMode, InputEntryKind.PlainEntry, TouchScreenKeyboardType.Default, CharacterRule.NoRule);
                    break;
                case InputContentKind.AutocorrectText:
                    ApplyPreset(m_LineMode, InputEntryKind.AutocorrectEntry, TouchScreenKeyboardType.Default, CharacterRule.NoRule);
                    break;
                case InputContentKind.WholeNumber:
                    ApplyPreset(InputLineMode.OneLine, InputEntryKind.PlainEntry, TouchScreenKeyboardType.NumberPad, CharacterRule.IntegerRule);
                    break;
                case InputContentKind.FractionalNumber:
                    ApplyPreset(InputLineMode.OneLine, InputEntryKind.PlainEntry, TouchScreenKeyboardType.NumbersAndPunctuation,
                        CharacterRule.DecimalRule);
                    break;
                case InputContentKind.LettersAndDigits:
                    ApplyPreset(InputLineMode.OneLine, InputEntryKind.PlainEntry, TouchScreenKeyboardType.ASCIICapable, CharacterRule.AlphanumericRule);
                    break;
                case InputContentKind.PersonName:
                    ApplyPreset(InputLineMode.OneLine, InputEntryKind.PlainEntry, TouchScreenKeyboardType.NamePhonePad, CharacterRule.NameRule);
                    break;
                case InputContentKind.MailAddress:
                    ApplyPreset(InputLineMode.OneLine, InputEntryKind.PlainEntry, TouchScreenKeyboardType.EmailAddress, CharacterRule.MailRule);
                    break;
                case InputContentKind.SecretText:
                    ApplyPreset(InputLineMode.OneLine, InputEntryKind.MaskedEntry, TouchScreenKeyboardType.Default, CharacterRule.NoRule);
                    break;
                case InputContentKind.SecretDigits:
                    ApplyPreset(InputLineMode.OneLine, InputEntryKind.MaskedEntry, TouchScreenKeyboardType.NumberPad, CharacterRule.IntegerRule);
                    break;
            }
            ApplyWrapMode();
        }

        void ApplyPreset(InputLineMode line, InputEntryKind entry, TouchScreenKeyboardType keyboard, CharacterRule rule)
        {
            m_LineMode = line;
            m_EntryKind = entry;
            m_KeyboardKind = keyboard;
            m_CharacterRule = rule;
        }

        void ApplyWrapMode()
        {
            if (m_TextGraphic == null)
                return;
            m_TextGraphic.horizontalWrap = m_LineMode == InputLineMode.OneLine ? 1 : 0;
        }

        void SwitchToIndividual()
        {
            if (m_ContentKind != InputContentKind.Individual)
                contentKind = InputContentKind.Individual;
        }

        void SwitchToIndividualUnless(params InputContentKind[] kinds)
        {
            if (m_ContentKind == InputContentKind.Individual || Array.IndexOf(kinds, m_ContentKind) >= 0)
                return;
            SwitchToIndividual();
        }

        // The filter (a script's, else the field's own rule) sees every incoming character with
        // the caret at the end; the limit counts incoming characters, rejected ones included.
        protected void SetValue(string newValue)
        {
            if (m_Value == newValue)
                return;
            string incoming = newValue ?? string.Empty;
            incoming = incoming.Replace(UITexts.InputFieldRemovedText, string.Empty);
            if (m_LineMode == InputLineMode.OneLine)
                incoming = incoming.Replace(UITexts.InputFieldLineFeed, string.Empty).Replace(UITexts.InputFieldCarriageReturn, string.Empty);
            if (m_CharacterFilter == null && m_CharacterRule == CharacterRule.NoRule)
            {
                if (m_MaxCharacters > 0 && incoming.Length > m_MaxCharacters)
                    incoming = incoming.Substring(0, m_MaxCharacters);
                m_Value = incoming;
            }
            else
            {
                m_Value = string.Empty;
                m_AnchorIndex = m_FocusIndex = incoming.Length;
                int count = m_MaxCharacters > 0 ? Math.Min(m_MaxCharacters, incoming.Length) : incoming.Length;
                if (m_CharacterFilter != null)
                {
                    for (int i = 0; i < count; i++)
                    {
                        char c = m_CharacterFilter(m_Value, m_Value.Length, incoming[i]);
                        if (c != 0)
                            m_Value += c;
                    }
                }
                else
                {
                    // The field's own rule reads the value as it grows without it becoming a
                    // string after every character; nothing in the loop can enable or disable
                    // the field.
                    bool active = enabled;
                    var built = new System.Text.StringBuilder(count);
                    for (int i = 0; i < count; i++)
                    {
                        char c = active ? ApplyActiveRule(new RuleText(built), built.Length, incoming[i]) : incoming[i];
                        if (c != 0)
                            built.Append(c);
                    }
                    m_Value = built.ToString();
                }
            }
            if (m_Keyboard != null)
                m_Keyboard.text = m_Value;
            if (m_AnchorIndex > m_Value.Length)
                m_AnchorIndex = m_FocusIndex = m_Value.Length;
            else if (m_FocusIndex > m_Value.Length)
                m_FocusIndex = m_Value.Length;
            NotifyValueChanged();
            RefreshDisplayedText();
        }

        public void RefreshDisplayedText()
        {
            if (m_TextGraphic == null || m_TextGraphic.font == null || m_RefreshGuard)
                return;
            m_RefreshGuard = true;
            try
            {
                string composition = CompositionText();
                string full = m_Value;
                if (!string.IsNullOrEmpty(composition))
                {
                    int at = Math.Max(0, Math.Min(m_AnchorIndex, m_Value.Length));
                    full = m_Value.Substring(0, at) + composition + m_Value.Substring(at);
                }
                string shown = m_EntryKind == InputEntryKind.MaskedEntry ? new string(m_MaskChar, full.Length) : full;
                if (m_PlaceholderGraphic != null)
                    m_PlaceholderGraphic.enabled = string.IsNullOrEmpty(full);
                if (!m_HasInputFocus)
                {
                    m_WindowStart = 0;
                    m_WindowEnd = m_Value.Length;
                }
                if (!string.IsNullOrEmpty(full))
                {
                    TextGenerationSettings settings = m_TextGraphic.BuildGenerationSettings(m_TextGraphic.rectTransform.rect.size);
                    settings.generatorFlag1 = true;
                    inputGenerator.PopulateWithErrors(shown, settings, gameObject);
                    ScrollToCursor(selectionFocusIndex);
                    int end = Math.Min(m_WindowEnd, shown.Length);
                    int start = Math.Max(0, Math.Min(m_WindowStart, end));
                    shown = shown.Substring(start, end - start);
                    RestartBlink();
                }
                m_TextGraphic.text = shown;
                RequestCaretRebuild();
            }
            finally
            {
                m_RefreshGuard = false;
            }
        }

        protected void RequestCaretRebuild()
        {
            CanvasRebuildRegistry.RegisterForGraphicRebuild(this);
        }

        public void ActivateInputField()
        {
            if (m_TextGraphic == null || m_TextGraphic.font == null || !IsLive() || !IsInteractive())
                return;
            if (m_HasInputFocus && m_Keyboard != null && !m_Keyboard.active)
            {
                m_Keyboard.active = true;
                m_Keyboard.text = m_Value;
            }
            m_ActivateAtNextUpdate = true;
        }

        public override void HandleSelect(UIEventArgs args)
        {
            base.HandleSelect(args);
            if (activatesOnSelect)
                ActivateInputField();
        }

        public virtual void HandlePointerClick(PointerEventArgs args)
        {
            if (args.pointerButton == PointerButton.Left)
                ActivateInputField();
        }

        public virtual void HandleSubmit(UIEventArgs args)
        {
            if (IsLive() && IsInteractive() && !m_HasInputFocus)
                m_ActivateAtNextUpdate = true;
        }

        public override void HandleDeselect(UIEventArgs args)
        {
            EndEditing();
            base.HandleDeselect(args);
        }

        // The pressed look that comes with taking focus shows once; after it the field looks
        // highlighted while it keeps focus.
        protected override void ApplyStateVisuals(SelectionState state, bool instant)
        {
            if (m_FocusLookApplied)
                state = SelectionState.Highlighted;
            else if (state == SelectionState.Pressed)
                m_FocusLookApplied = true;
            base.ApplyStateVisuals(state, instant);
        }

        protected virtual void LateUpdate()
        {
            // Selecting the field inside BeginEditing asks for focus again: the request is
            // cleared after it.
            if (m_ActivateAtNextUpdate)
            {
                bool begins = !m_HasInputFocus;
                if (begins)
                    BeginEditing();
                m_ActivateAtNextUpdate = false;
                if (begins)
                    return;
            }
            MirrorKeyboard();
        }

        void BeginEditing()
        {
            EventSystem system = EventSystem.PrimarySystem;
            if (system == null)
                return;
            if (system.selectedObject != gameObject)
                system.SetSelection(gameObject, new UIEventArgs(system));
            UIInputSource input = GetInputSource();
            if (!editsInPlace())
            {
                OpenKeyboard(input);
                MoveToEnd(false);
            }
            else
            {
                if (input != null)
                    input.imeCompositionMode = IMECompositionMode.On;
                SelectWholeValue();
            }
            m_HasInputFocus = true;
            m_StartingValue = m_Value;
            m_EditCancelled = false;
            RestartBlink();
            RefreshDisplayedText();
        }

        // A cancelled edit first restores the value editing began with (a change is announced),
        // then announces the end with that value.
        public void EndEditing()
        {
            if (!m_HasInputFocus)
                return;
            m_FocusLookApplied = false;
            m_HasInputFocus = false;
            if (m_PlaceholderGraphic != null)
                m_PlaceholderGraphic.enabled = string.IsNullOrEmpty(m_Value);
            if (m_TextGraphic != null && IsInteractive())
            {
                if (m_EditCancelled)
                    SetValue(m_StartingValue);
                NotifyEditEnded();
                if (m_Keyboard != null)
                {
                    m_Keyboard.active = false;
                    m_Keyboard = null;
                }
                m_AnchorIndex = 0;
                m_FocusIndex = 0;
                // The event system may be going away with its modules (the application quits
                // while the field has focus): there is then no source to switch back.
                UIInputSource input = GetInputSource();
                if (input != null)
                    input.imeCompositionMode = IMECompositionMode.Auto;
            }
            RequestCaretRebuild();
        }

        protected void NotifyValueChanged()
        {
            UISystemProfilerApi.AddMarker(UITexts.InputFieldValueMarker, this);
            if (m_OnTextChanged != null)
                m_OnTextChanged.Invoke(m_Value);
        }

        protected void NotifyEditEnded()
        {
            UISystemProfilerApi.AddMarker(UITexts.InputFieldEditEndedMarker, this);
            if (m_OnEditEnded != null)
                m_OnEditEnded.Invoke(m_Value);
        }

        protected void NotifyValueChangedAndRefresh()
        {
            NotifyValueChanged();
            RefreshDisplayedText();
        }

        public void ProcessEvent(Event e)
        {
            HandleKeyDown(e);
        }

        void AddTextGraphicCallbacks()
        {
            m_TextGraphic.RegisterDirtyVerticesCallback(m_CaretRebuildCallback);
            m_TextGraphic.RegisterDirtyVerticesCallback(m_RefreshCallback);
            m_TextGraphic.RegisterDirtyMaterialCallback(m_CaretMaterialCallback);
        }

        void RemoveTextGraphicCallbacks()
        {
            m_TextGraphic.UnregisterDirtyVerticesCallback(m_CaretRebuildCallback);
            m_TextGraphic.UnregisterDirtyVerticesCallback(m_RefreshCallback);
            m_TextGraphic.UnregisterDirtyMaterialCallback(m_CaretMaterialCallback);
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            if (m_Value == null)
                m_Value = string.Empty;
            m_WindowStart = 0;
            m_WindowEnd = m_Value.Length;
            if (m_CaretRenderer != null && m_TextGraphic != null)
                m_CaretRenderer.SetMaterial(m_TextGraphic.ModifyRenderMaterial(Graphic.defaultGraphicMaterial), Texture2D.whiteTexture);
            if (m_TextGraphic != null)
                AddTextGraphicCallbacks();
            RefreshDisplayedText();
        }

        protected override void OnDisable()
        {
            m_BlinkRoutine = null;
            EndEditing();
            if (m_TextGraphic != null)
                RemoveTextGraphicCallbacks();
            CanvasRebuildRegistry.UnregisterFromRebuild(this);
            if (m_CaretRenderer != null)
                m_CaretRenderer.Clear();
            if (m_CaretMesh != null)
                Object.DestroyImmediate(m_CaretMesh);
            m_CaretMesh = null;
            base.OnDisable();
        }

        // The caret and selection are drawn in the graphic pass, after the text they follow.
        public virtual void Rebuild(RebuildPhase phase)
        {
            if (phase == RebuildPhase.LateBeforeRender)
                RebuildCaretMesh();
        }

        public virtual void OnLayoutRebuilt() {}
        public virtual void OnGraphicRebuilt() {}

        bool IRebuildable.HasBeenDestroyed()
        {
            return IsNativeDestroyed();
        }

        // Layout: the value's own size in the text graphic's settings (never the masked or
        // composed text).
        public virtual void CalculateHorizontalInput() {}
        public virtual void CalculateVerticalInput() {}
        public virtual float MinimumWidth { get { return 0f; } }
        public virtual float MinimumHeight { get { return 0f; } }
        public virtual float FlexibleWidth { get { return -1f; } }
        public virtual float FlexibleHeight { get { return -1f; } }
        public virtual int LayoutPriority { get { return 1; } }

        public virtual float PreferredWidth
        {
            get
            {
                if (m_TextGraphic == null)
                    return 0f;
                TextGenerationSettings settings = m_TextGraphic.BuildGenerationSettings(Vector2.zero);
                return m_TextGraphic.layoutGenerator.GetPreferredWidth(m_Value, settings) / m_TextGraphic.pixelDensity;
            }
        }

        public virtual float PreferredHeight
        {
            get
            {
                if (m_TextGraphic == null)
                    return 0f;
                TextGenerationSettings settings = m_TextGraphic.BuildGenerationSettings(new Vector2(m_TextGraphic.rectTransform.rect.size.x, 0f));
                return m_TextGraphic.layoutGenerator.GetPreferredHeight(m_Value, settings) / m_TextGraphic.pixelDensity;
            }
        }
    }
}
