using System;

namespace KestuEngine.UI
{
    // The platform around the field: the on-screen keyboard, the input source with its IME
    // composition, and the caret's blink and material.
    public partial class InputField
    {
        const int kPlatformIOS = 8;
        const int kPlatformAndroid = 11;
        const int kPlatformTVOS = 31;
        const int kKeyboardVisible = 0;
        const int kKeyboardCancelled = 2;

        static bool platformShowsKeyboardTextBox
        {
            get
            {
                int platform = Application.platform;
                return platform == kPlatformIOS || platform == kPlatformAndroid || platform == kPlatformTVOS;
            }
        }

        // Where the platform has an on-screen keyboard, characters come from it rather than from
        // key events.
        protected virtual bool editsInPlace()
        {
            return !TouchScreenKeyboard.isSupported;
        }

        public bool hidesKeyboardTextBox
        {
            get { return platformShowsKeyboardTextBox ? m_HideKeyboardTextBox : true; }
        }

        public bool activatesOnSelect
        {
            get { return Application.platform != kPlatformTVOS; }
        }

        protected UIInputSource GetInputSource()
        {
            EventSystem system = EventSystem.PrimarySystem;
            if (system == null || !system.IsLive())
                return null;
            UIInputModule module = system.activeModule;
            if (module == null || !module.IsLive())
                return null;
            return module.inputSource;
        }

        protected string CompositionText()
        {
            UIInputSource input = GetInputSource();
            return input != null ? input.compositionString : Input.compositionString;
        }

        // A masked field never asks for autocorrection.
        void OpenKeyboard(UIInputSource input)
        {
            if (input != null && input.touchSupported)
                TouchScreenKeyboard.hideInput = hidesKeyboardTextBox;
            bool masked = m_EntryKind == InputEntryKind.MaskedEntry;
            m_Keyboard = TouchScreenKeyboard.Open(m_Value, m_KeyboardKind, m_EntryKind == InputEntryKind.AutocorrectEntry && !masked,
                isMultiLine, masked, false, string.Empty, m_MaxCharacters);
        }

        // Every frame with focus on a keyboard platform: the keyboard's text comes back through
        // the field's character rules, or editing ends when the keyboard has gone.
        void MirrorKeyboard()
        {
            if (editsInPlace() || !m_HasInputFocus)
                return;
            AlignCaretRect();
            if (m_Keyboard == null)
            {
                HandleDeselect(null);
                return;
            }
            if (m_Keyboard.status != kKeyboardVisible)
            {
                if (!m_IsReadOnly)
                    SetValue(m_Keyboard.text);
                if (m_Keyboard.status == kKeyboardCancelled)
                    m_EditCancelled = true;
                HandleDeselect(null);
                return;
            }
            string typed = m_Keyboard.text;
            if (m_Value != typed)
            {
                if (m_IsReadOnly)
                {
                    m_Keyboard.text = m_Value;
                }
                else
                {
                    m_Value = string.Empty;
                    for (int i = 0; i < typed.Length; i++)
                    {
                        char c = typed[i];
                        if (c == '\r' || c == (char)3)
                            c = '\n';
                        if (m_CharacterFilter != null)
                            c = m_CharacterFilter(m_Value, m_Value.Length, c);
                        else if (m_CharacterRule != CharacterRule.NoRule)
                            c = ApplyCharacterRule(m_Value, m_Value.Length, c);
                        if (c == '\n' && m_LineMode == InputLineMode.LinesReturnEnds)
                        {
                            m_Keyboard.text = m_Value;
                            HandleDeselect(null);
                            return;
                        }
                        if (c != 0)
                            m_Value += c;
                    }
                    if (m_MaxCharacters > 0 && m_Value.Length > m_MaxCharacters)
                        m_Value = m_Value.Substring(0, m_MaxCharacters);
                    if (m_Keyboard.canGetSelection)
                    {
                        PullKeyboardSelection();
                    }
                    else
                    {
                        m_FocusIndex = ClampIndex(m_Value.Length);
                        m_AnchorIndex = ClampIndex(m_Value.Length);
                    }
                    if (m_Value != typed)
                        m_Keyboard.text = m_Value;
                    NotifyValueChanged();
                    RefreshDisplayedText();
                }
            }
            else if (m_HideKeyboardTextBox && m_Keyboard.canSetSelection)
            {
                // The range runs from the lower end: a focus before the anchor would be a negative
                // length the keyboard rejects every frame.
                int anchor = selectionAnchorIndex;
                int focus = selectionFocusIndex;
                m_Keyboard.selection = new RangeInt(Math.Min(anchor, focus), Math.Abs(focus - anchor));
            }
            else if (m_Keyboard.canGetSelection && !m_HideKeyboardTextBox)
            {
                PullKeyboardSelection();
            }
            int status = m_Keyboard.status;
            if (status == kKeyboardVisible)
                return;
            if (status == kKeyboardCancelled)
                m_EditCancelled = true;
            HandleDeselect(null);
        }

        protected void PullKeyboardSelection()
        {
            RangeInt selection = m_Keyboard.selection;
            int start = selection.start;
            int end = selection.start + selection.length;
            bool changed = false;
            if (selectionAnchorIndex != start)
            {
                m_AnchorIndex = ClampIndex(start);
                changed = true;
            }
            if (selectionFocusIndex != end)
                m_FocusIndex = ClampIndex(end);
            else if (!changed)
                return;
            m_BlinkStartTime = Time.unscaledTime;
            RefreshDisplayedText();
        }
    }
}
