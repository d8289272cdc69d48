using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // An input field that edits from key events although this platform has an on-screen
    // keyboard, with its protected operations opened for the tests.
    public class KeyInputField : InputField
    {
        protected override bool editsInPlace()
        {
            return true;
        }

        public char Rule(string text, int pos, char ch)
        {
            return ApplyCharacterRule(text, pos, ch);
        }

        public void Select(int anchor, int focus)
        {
            selectionAnchorIndex = anchor;
            selectionFocusIndex = focus;
        }

        public void Type(char c)
        {
            AppendInput(c);
        }

        public int windowStart { get { return m_WindowStart; } }
        public bool caretVisible { get { return m_CaretVisible; } }
        public int anchor { get { return m_AnchorIndex; } }
        public int focus { get { return m_FocusIndex; } }

        public Mesh CaretMesh()
        {
            var mesh = new Mesh();
            FillCaretMesh(mesh);
            return mesh;
        }
    }

    // The target graphic of a field's transitions: records the colour each transition fades to.
    public class TintProbe : Graphic
    {
        public readonly List<Color> fades = new List<Color>();

        public override void FadeColour(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
        {
            fades.Add(targetColor);
        }
    }

    // An input source with a pending IME composition.
    public class ComposingSource : UIInputSource
    {
        public string composing = string.Empty;

        public override string compositionString { get { return composing; } }
    }

    // A field on a world-space canvas with a 200 x 30 text graphic in the static test font
    // (glyphs for codes 32 to 127), and an event system whose standalone module is active.
    public static class InputFieldFixture
    {
        public static readonly List<string> heard = new List<string>();
        static readonly List<GameObject> s_Made = new List<GameObject>();

        public static EventSystem system;

        public static KeyInputField New(string value = "")
        {
            heard.Clear();
            Engine.ClearInputEvents();
            var eventObject = new GameObject("EventSystem");
            s_Made.Add(eventObject);
            system = eventObject.AddComponent<EventSystem>();
            eventObject.AddComponent<StandaloneInputModule>();
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            s_Made.Add(canvas.gameObject);
            RectTransform fieldRect = MaskFixtures.Node("Field", canvas.transform, Vector2.zero, new Vector2(200f, 30f));
            RectTransform textRect = MaskFixtures.Node("Text", fieldRect, Vector2.zero, new Vector2(200f, 30f));
            textRect.gameObject.AddComponent<CanvasRenderer>();
            Text text = textRect.gameObject.AddComponent<Text>();
            text.font = TextObjects.NewFont(false, 16, "Pixel");
            text.fontSize = 16;
            KeyInputField field = fieldRect.gameObject.AddComponent<KeyInputField>();
            field.textGraphic = text;
            field.value = value;
            field.onValueChanged.AddListener(v => heard.Add("changed " + v));
            field.onEditEnded.AddListener(v => heard.Add("ended " + v));
            Engine.StepFrames(1);
            heard.Clear();
            return field;
        }

        // Focus is taken in the LateUpdate after the request: the whole value is selected.
        public static void Focus(InputField field)
        {
            field.ActivateInputField();
            Engine.StepFrames(1);
            heard.Clear();
        }

        // The events go through the queue to the field's selection tick.
        public static void Keys(InputField field, params int[] keyCharModifiers)
        {
            for (int i = 0; i + 2 < keyCharModifiers.Length; i += 3)
                Engine.QueueKeyEvent(keyCharModifiers[i], keyCharModifiers[i + 1], keyCharModifiers[i + 2]);
            field.HandleSelectionTick(new UIEventArgs(system));
        }

        // Editing ends while the event system still has its input source.
        public static void Destroy()
        {
            if (system != null)
                system.SetSelection(null);
            foreach (GameObject made in s_Made)
            {
                if (made != null)
                    Object.DestroyImmediate(made);
            }
            s_Made.Clear();
            Engine.ClearInputEvents();
            InputField.systemClipboard = "";
        }
    }

    public class InputFieldValueTests
    {
        [Test]
        public void TheSameValueSendsNothingAndNullStoresEmpty()
        {
            KeyInputField field = InputFieldFixture.New("abc");
            field.value = "abc";
            Assert.AreEqual(new string[0], InputFieldFixture.heard.ToArray());
            field.value = null;
            Assert.AreEqual("", field.value);
            Assert.AreEqual(new[] {"changed "}, InputFieldFixture.heard.ToArray());
            InputFieldFixture.Destroy();
        }

        // Line mode, limit, rule, assigned text, stored value.
        [TestCase(0, 0, 0, "a\nb\r\nc", "abc")]
        [TestCase(1, 0, 0, "a\nb\r\nc", "a\nb\r\nc")]
        [TestCase(2, 0, 0, "a\nb", "a\nb")]
        [TestCase(0, 0, 0, "a\0b", "ab")]
        [TestCase(0, 3, 0, "abcdef", "abc")]
        [TestCase(0, 3, 1, "12a34", "12")]
        [TestCase(0, 0, 1, "-12-3", "-123")]
        [TestCase(0, 0, 4, "joHN doE", "John Doe")]
        public void AnAssignedValueIsCleanedCutAndFiltered(int lineMode, int limit, int rule, string assigned, string stored)
        {
            KeyInputField field = InputFieldFixture.New();
            field.lineMode = (InputField.InputLineMode)lineMode;
            field.maxCharacters = limit;
            field.characterRule = (InputField.CharacterRule)rule;
            field.value = assigned;
            Assert.AreEqual(stored, field.value);
            Assert.IsTrue(field.selectionAnchorIndex <= stored.Length && field.selectionFocusIndex <= stored.Length, "indices stay inside the value");
            InputFieldFixture.Destroy();
        }

        [Test]
        public void AScriptFilterReplacesTheRuleAndSeesTheValueAsItGrows()
        {
            KeyInputField field = InputFieldFixture.New();
            field.characterRule = InputField.CharacterRule.IntegerRule;
            var seen = new List<string>();
            field.characterFilter = (text, index, c) =>
            {
                seen.Add(text + "@" + index);
                return c == 'x' ? (char)0 : char.ToUpperInvariant(c);
            };
            field.value = "axb";
            Assert.AreEqual("AB", field.value);
            Assert.AreEqual(new[] {"@0", "A@1", "A@1"}, seen.ToArray());
            InputFieldFixture.Destroy();
        }

        [Test]
        public void ANegativeLimitIsNone()
        {
            KeyInputField field = InputFieldFixture.New("abcdef");
            field.maxCharacters = -5;
            Assert.AreEqual(0, field.maxCharacters);
            field.maxCharacters = 2;
            Assert.AreEqual("abcdef", field.value, "the limit setter does not cut the value");
            InputFieldFixture.Destroy();
        }

        [Test]
        public void SettingsChosenOneByOneSwitchTheContentKindToIndividual()
        {
            KeyInputField field = InputFieldFixture.New();
            field.lineMode = InputField.InputLineMode.LinesReturnBreaks;
            Assert.AreEqual(InputField.InputContentKind.AnyText, field.contentKind);
            Assert.AreEqual(0, field.textGraphic.horizontalWrap, "several lines wrap");
            field.contentKind = InputField.InputContentKind.AutocorrectText;
            field.lineMode = InputField.InputLineMode.OneLine;
            Assert.AreEqual(InputField.InputContentKind.AutocorrectText, field.contentKind);
            Assert.AreEqual(1, field.textGraphic.horizontalWrap, "one line overflows");
            field.entryKind = InputField.InputEntryKind.PlainEntry;
            Assert.AreEqual(InputField.InputContentKind.Individual, field.contentKind);

            field.contentKind = InputField.InputContentKind.AnyText;
            field.entryKind = InputField.InputEntryKind.MaskedEntry;
            Assert.AreEqual(InputField.InputContentKind.Individual, field.contentKind);
            field.contentKind = InputField.InputContentKind.WholeNumber;
            field.lineMode = InputField.InputLineMode.LinesReturnEnds;
            Assert.AreEqual(InputField.InputContentKind.Individual, field.contentKind, "a preset that fixes the lines gives way");
            InputFieldFixture.Destroy();
        }

        [Test]
        public void SecretDigitsForcesItsSettingsAndAnyTextKeepsOneLine()
        {
            KeyInputField field = InputFieldFixture.New();
            field.lineMode = InputField.InputLineMode.LinesReturnBreaks;
            field.contentKind = InputField.InputContentKind.SecretDigits;
            Assert.AreEqual(InputField.InputLineMode.OneLine, field.lineMode);
            Assert.AreEqual(InputField.InputEntryKind.MaskedEntry, field.entryKind);
            Assert.AreEqual(TouchScreenKeyboardType.NumberPad, field.keyboardKind);
            Assert.AreEqual(4, (int)field.keyboardKind);
            Assert.AreEqual(InputField.CharacterRule.IntegerRule, field.characterRule);
            Assert.AreEqual(1, field.textGraphic.horizontalWrap);
            field.contentKind = InputField.InputContentKind.AnyText;
            Assert.AreEqual(InputField.InputLineMode.OneLine, field.lineMode);
            Assert.AreEqual(InputField.InputEntryKind.PlainEntry, field.entryKind);
            Assert.AreEqual(TouchScreenKeyboardType.Default, field.keyboardKind);
            Assert.AreEqual(InputField.CharacterRule.NoRule, field.characterRule);
            InputFieldFixture.Destroy();
        }

        [Test]
        public void TheSameTextGraphicChangesNothingAndIsStillFollowed()
        {
            KeyInputField field = InputFieldFixture.New("abc");
            Text text = field.textGraphic;
            field.textGraphic = text;
            Assert.AreEqual("abc", text.text);
            text.text = "changed elsewhere";
            Assert.AreEqual("abc", text.text, "a change of the graphic shows the value again");

            field.textGraphic = null;
            text.text = "free";
            Assert.AreEqual("free", text.text, "a released graphic is no longer followed");
            InputFieldFixture.Destroy();
        }

        [Test]
        public void ACancelledEditRestoresTheStartingValueAndEndsWithIt()
        {
            KeyInputField field = InputFieldFixture.New("start");
            InputFieldFixture.Focus(field);
            Assert.IsTrue(field.hasInputFocus);
            Assert.AreEqual(new[] {5, 0}, new[] {field.selectionAnchorIndex, field.selectionFocusIndex}, "focus selects the whole value");
            field.value = "typed";
            InputFieldFixture.heard.Clear();
            InputFieldFixture.Keys(field, 27, 27, 0);
            Assert.IsFalse(field.hasInputFocus);
            Assert.IsTrue(field.editCancelled);
            Assert.AreEqual("start", field.value);
            Assert.AreEqual(new[] {"changed start", "ended start"}, InputFieldFixture.heard.ToArray());
            InputFieldFixture.Destroy();
        }

        [Test]
        public void FocusIsTakenOnlyInTheNextLateUpdate()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            field.ActivateInputField();
            Assert.IsFalse(field.hasInputFocus);
            Engine.StepFrames(1);
            Assert.IsTrue(field.hasInputFocus);
            Assert.AreEqual(field.gameObject, InputFieldFixture.system.selectedObject);
            InputFieldFixture.system.SetSelection(null);
            Assert.IsFalse(field.hasInputFocus, "deselecting ends the edit");
            Assert.AreEqual(new[] {"ended ab"}, InputFieldFixture.heard.ToArray());

            field.textGraphic.font = null;
            field.ActivateInputField();
            Engine.StepFrames(1);
            Assert.IsFalse(field.hasInputFocus, "without a font no focus is taken");
            InputFieldFixture.Destroy();
        }

        [Test]
        public void AMaskedFieldShowsOneMaskPerCharacterWithTheComposition()
        {
            KeyInputField field = InputFieldFixture.New("abc");
            field.contentKind = InputField.InputContentKind.SecretText;
            field.RefreshDisplayedText();
            Assert.AreEqual("***", field.textGraphic.text);
            var source = InputFieldFixture.system.gameObject.AddComponent<ComposingSource>();
            InputFieldFixture.system.GetComponent<StandaloneInputModule>().inputSourceOverride = source;
            source.composing = "xy";
            field.maskChar = '#';
            Assert.AreEqual("#####", field.textGraphic.text);
            field.entryKind = InputField.InputEntryKind.PlainEntry;
            field.RefreshDisplayedText();
            Assert.AreEqual("xyabc", field.textGraphic.text, "the composition shows at the stored anchor");
            InputFieldFixture.Destroy();
        }

        [Test]
        public void ThePlaceholderShowsWhileTheValueIsEmpty()
        {
            KeyInputField field = InputFieldFixture.New("");
            TintProbe placeholder = new GameObject("Placeholder", typeof(RectTransform)).AddComponent<TintProbe>();
            placeholder.transform.SetParent(field.transform, false);
            field.placeholderGraphic = placeholder;
            field.RefreshDisplayedText();
            Assert.IsTrue(placeholder.enabled);
            field.value = "a";
            Assert.IsFalse(placeholder.enabled);
            InputFieldFixture.Destroy();
        }

        [Test]
        public void AfterThePressedLookOfFocusTransitionsShowHighlighted()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            TintProbe tint = field.gameObject.AddComponent<TintProbe>();
            field.highlightGraphic = tint;
            TransitionColors colors = field.colors;
            colors.normalColor = Color.white;
            colors.highlightedColor = Color.yellow;
            colors.pressedColor = Color.red;
            colors.colorMultiplier = 1f;
            field.colors = colors;
            var pointer = new PointerEventArgs(InputFieldFixture.system);
            field.HandlePointerEnter(pointer);
            tint.fades.Clear();
            field.HandlePointerPress(pointer);
            field.HandlePointerRelease(pointer);
            field.HandlePointerPress(pointer);
            // Selecting on the press shows highlighted, holding it pressed; the release and the
            // second press show highlighted.
            Assert.AreEqual(new[] {Color.yellow, Color.red, Color.yellow, Color.yellow}, tint.fades.ToArray());
            InputFieldFixture.Destroy();
        }

        [Test]
        public void TheLayoutMeasuresTheValue()
        {
            KeyInputField field = InputFieldFixture.New("abcd");
            field.contentKind = InputField.InputContentKind.SecretText;
            // Four glyphs of 8 at density 1 (no canvas scaling of a world canvas).
            Assert.AreEqual(32f, field.PreferredWidth);
            Assert.AreEqual(new[] {0f, 0f, -1f, -1f, 1f},
                new[] {field.MinimumWidth, field.MinimumHeight, field.FlexibleWidth, field.FlexibleHeight, field.LayoutPriority});
            field.textGraphic = null;
            Assert.AreEqual(0f, field.PreferredWidth);
            Assert.AreEqual(0f, field.PreferredHeight);
            InputFieldFixture.Destroy();
        }
    }

    public class InputFieldEditTests
    {
        const int Backspace = 8, Return = 13, Escape = 27, KeyA = 97, KeyC = 99, KeyV = 118, KeyX = 120, Left = 276, End = 279;
        const int Control = 2;

        [Test]
        public void BackspaceAtTheStartSendsNothing()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            InputFieldFixture.Focus(field);
            field.Select(0, 0);
            InputFieldFixture.Keys(field, Backspace, 8, 0);
            Assert.AreEqual("ab", field.value);
            Assert.AreEqual(new string[0], InputFieldFixture.heard.ToArray());
            InputFieldFixture.Destroy();
        }

        [Test]
        public void AtTheLimitTypingReplacesASelectionOnly()
        {
            KeyInputField field = InputFieldFixture.New("abc");
            field.maxCharacters = 3;
            InputFieldFixture.Focus(field);
            field.Select(1, 2);
            InputFieldFixture.Keys(field, 'x', 'x', 0);
            Assert.AreEqual("axc", field.value);
            Assert.AreEqual(new[] {2, 2}, new[] {field.selectionAnchorIndex, field.selectionFocusIndex});
            InputFieldFixture.heard.Clear();
            InputFieldFixture.Keys(field, 'y', 'y', 0);
            Assert.AreEqual("axc", field.value);
            Assert.AreEqual(new string[0], InputFieldFixture.heard.ToArray());
            InputFieldFixture.Destroy();
        }

        [Test]
        public void AValueAboveTheLimitLosesTheSelectionSilently()
        {
            KeyInputField field = InputFieldFixture.New("abcd");
            field.maxCharacters = 3;
            InputFieldFixture.Focus(field);
            field.Select(1, 2);
            InputFieldFixture.Keys(field, 'x', 'x', 0);
            Assert.AreEqual("acd", field.value);
            Assert.AreEqual(new string[0], InputFieldFixture.heard.ToArray());
            InputFieldFixture.Destroy();
        }

        [TestCase(false, "bc", "abcd", "ad")]
        [TestCase(true, "", "abcd", "ad")]
        public void CopyAndCutFillTheClipboardButNotFromAMaskedField(bool masked, string copied, string before, string afterCut)
        {
            KeyInputField field = InputFieldFixture.New(before);
            if (masked)
                field.contentKind = InputField.InputContentKind.SecretText;
            InputFieldFixture.Focus(field);
            field.Select(1, 3);
            InputField.systemClipboard = "old";
            InputFieldFixture.Keys(field, KeyC, 'c', Control);
            Assert.AreEqual(copied, InputField.systemClipboard);
            Assert.AreEqual(before, field.value);
            InputField.systemClipboard = "old";
            InputFieldFixture.Keys(field, KeyX, 'x', Control);
            Assert.AreEqual(copied, InputField.systemClipboard);
            Assert.AreEqual(afterCut, field.value);
            Assert.AreEqual(new[] {"changed " + afterCut}, InputFieldFixture.heard.ToArray());
            InputFieldFixture.Destroy();
        }

        // Content kind, line mode, limit, clipboard, the value pasted into an empty field.
        [TestCase(0, 2, 0, "a\u0001b\tc\u0007\nd", "ab\tc\nd")]
        [TestCase(2, 0, 0, "1a2-3", "123")]
        [TestCase(0, 0, 3, "12345", "123")]
        [TestCase(0, 0, 0, "x\uD83D\uDE00y", "xy")]
        public void PasteTakesEveryCharacterThroughTheRules(int contentKind, int lineMode, int limit, string clipboard, string pasted)
        {
            KeyInputField field = InputFieldFixture.New();
            field.contentKind = (InputField.InputContentKind)contentKind;
            if (lineMode != 0)
                field.lineMode = (InputField.InputLineMode)lineMode;
            field.maxCharacters = limit;
            InputFieldFixture.Focus(field);
            InputField.systemClipboard = clipboard;
            InputFieldFixture.Keys(field, KeyV, 'v', Control);
            Assert.AreEqual(pasted, field.value);
            InputFieldFixture.Destroy();
        }

        // Line mode, key, character, the value after it, whether editing goes on.
        [TestCase(0, 9, 9, "ab", true)]
        [TestCase(0, Return, 13, "ab", false)]
        [TestCase(0, 271, 13, "ab", false)]
        [TestCase(2, Return, 13, "ab\n", true)]
        [TestCase(2, 271, 13, "ab\n", true)]
        [TestCase(1, Return, 13, "ab", false)]
        [TestCase(2, 9, 9, "ab\t", true)]
        public void TabAndReturnFollowTheLineMode(int lineMode, int key, int character, string after, bool editing)
        {
            KeyInputField field = InputFieldFixture.New("ab");
            field.lineMode = (InputField.InputLineMode)lineMode;
            InputFieldFixture.Focus(field);
            field.Select(2, 2);
            InputFieldFixture.Keys(field, key, character, 0);
            Assert.AreEqual(after, field.value);
            Assert.AreEqual(editing, field.hasInputFocus);
            Assert.IsFalse(field.editCancelled);
            InputFieldFixture.Destroy();
        }

        [Test]
        public void AStopKeyEndsTheTickAndLeavesTheRestQueued()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            InputFieldFixture.Focus(field);
            field.Select(2, 2);
            InputFieldFixture.Keys(field, 'c', 'c', 0, Escape, 27, 0, 'd', 'd', 0);
            Assert.IsFalse(field.hasInputFocus);
            Assert.AreEqual("ab", field.value, "escape restores the value editing began with");
            Assert.AreEqual(new[] {"changed abc", "changed ab", "ended ab"}, InputFieldFixture.heard.ToArray());
            var e = new Event();
            Assert.IsTrue(Event.PopEvent(e), "the key after the stop stays in the queue");
            Assert.AreEqual('d', e.character);
            InputFieldFixture.Destroy();
        }

        [Test]
        public void ASurrogatePairTypedAsTwoEventsInsertsNothing()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            InputFieldFixture.Focus(field);
            field.Select(2, 2);
            InputFieldFixture.Keys(field, 0, 0xD83D, 0, 0, 0xDE00, 0);
            field.Type('\uD83D');
            field.Type('\uDE00');
            Assert.AreEqual("ab", field.value);
            Assert.AreEqual(new string[0], InputFieldFixture.heard.ToArray());
            InputFieldFixture.Destroy();
        }

        [Test]
        public void AReadOnlyFieldCopiesButChangesNothing()
        {
            KeyInputField field = InputFieldFixture.New("abc");
            field.isReadOnly = true;
            InputFieldFixture.Focus(field);
            InputFieldFixture.Keys(field, 'x', 'x', 0, Backspace, 8, 0, 127, 127, 0);
            Assert.AreEqual("abc", field.value);
            Assert.AreEqual(new string[0], InputFieldFixture.heard.ToArray());
            InputFieldFixture.Keys(field, KeyX, 'x', Control);
            Assert.AreEqual("abc", InputField.systemClipboard);
            Assert.AreEqual(new[] {"changed abc"}, InputFieldFixture.heard.ToArray(), "cut still announces the unchanged value");
            InputFieldFixture.Destroy();
        }

        // Through the event system: its selection tick pops the keys queued for the frame.
        [Test]
        public void KeysQueuedForAFrameEditTheFocusedField()
        {
            KeyInputField field = InputFieldFixture.New("1234");
            InputFieldFixture.Focus(field);
            Engine.QueueKeyEvent(End, 0, 0);
            Engine.QueueKeyEvent(Left, 0, 0);
            Engine.QueueKeyEvent(Backspace, 8, 0);
            Engine.StepFrames(1);
            Assert.AreEqual("124", field.value);
            Assert.AreEqual(new[] {2, 2}, new[] {field.selectionAnchorIndex, field.selectionFocusIndex});
            Engine.QueueKeyEvent(KeyA, 'a', Control);
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {3, 0}, new[] {field.selectionAnchorIndex, field.selectionFocusIndex}, "control-a selects everything");
            Engine.QueueKeyEvent('9', '9', 0);
            Engine.StepFrames(1);
            Assert.AreEqual("9", field.value, "typing replaces the selection");
            Assert.AreEqual(new[] {"changed 124", "changed 9"}, InputFieldFixture.heard.ToArray());
            InputFieldFixture.Destroy();
        }

        [TestCase(13)]
        [TestCase(14)]
        public void TheSelectAllCommandSelectsEverything(int type)
        {
            KeyInputField field = InputFieldFixture.New("abc");
            InputFieldFixture.Focus(field);
            field.Select(1, 1);
            Engine.QueueCommandEvent(type, "Copy");
            InputFieldFixture.Keys(field);
            Assert.AreEqual(new[] {1, 1}, new[] {field.selectionAnchorIndex, field.selectionFocusIndex});
            Engine.QueueCommandEvent(type, "SelectAll");
            InputFieldFixture.Keys(field);
            Assert.AreEqual(new[] {3, 0}, new[] {field.selectionAnchorIndex, field.selectionFocusIndex});
            InputFieldFixture.Destroy();
        }

        [Test]
        public void WithoutFocusTheTickLeavesTheQueueAndTheEventAlone()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            Engine.QueueKeyEvent('x', 'x', 0);
            var args = new UIEventArgs(InputFieldFixture.system);
            field.HandleSelectionTick(args);
            Assert.IsFalse(args.IsConsumed());
            Assert.AreEqual("ab", field.value);
            Assert.IsTrue(Event.PopEvent(new Event()));
            InputFieldFixture.Destroy();
        }
    }

    public class CharacterRuleTests
    {
        // Rule, text, position, anchor, focus, typed, the answer ("" for rejected).
        [TestCase(1, "12", 2, 2, 2, "-", "")]
        [TestCase(1, "12", 0, 0, 0, "-", "-")]
        [TestCase(1, "12", 1, 0, 2, "-", "-")]
        [TestCase(1, "12", 1, 2, 0, "-", "-")]
        [TestCase(1, "-12", 0, 0, 0, "5", "")]
        [TestCase(1, "-12", 0, 0, 1, "5", "5")]
        [TestCase(1, "-12", 0, 1, 0, "5", "5")]
        [TestCase(1, "12", 2, 2, 2, ".", "")]
        [TestCase(1, "12", 2, 2, 2, "a", "")]
        [TestCase(2, "1.2", 3, 3, 3, ".", "")]
        [TestCase(2, "12", 2, 2, 2, ".", ".")]
        [TestCase(3, "ab", 2, 2, 2, "Z", "Z")]
        [TestCase(3, "ab", 2, 2, 2, "7", "7")]
        [TestCase(3, "ab", 2, 2, 2, "\u00e9", "")]
        [TestCase(3, "ab", 2, 2, 2, "_", "")]
        [TestCase(4, "", 0, 0, 0, "j", "J")]
        [TestCase(4, "Jo", 2, 2, 2, "H", "h")]
        [TestCase(4, "O'", 2, 2, 2, "B", "B")]
        [TestCase(4, "John", 4, 4, 4, "1", "")]
        [TestCase(4, "John ", 5, 5, 5, " ", "")]
        [TestCase(4, " John", 0, 0, 0, " ", "")]
        [TestCase(4, "John", 0, 0, 0, " ", " ")]
        [TestCase(4, "O'", 2, 2, 2, " ", "")]
        [TestCase(4, "O", 1, 1, 1, "'", "'")]
        [TestCase(4, "O'B", 3, 3, 3, "'", "")]
        [TestCase(4, "Jo ", 3, 3, 3, "'", "")]
        [TestCase(4, "Jo", 10, 10, 10, "x", "x")]
        [TestCase(5, "a@b", 3, 3, 3, "@", "")]
        [TestCase(5, "ab", 2, 2, 2, "@", "@")]
        [TestCase(5, "a", 1, 1, 1, "+", "+")]
        [TestCase(5, "a.", 2, 2, 2, ".", "")]
        [TestCase(5, "a", 1, 1, 1, ".", ".")]
        [TestCase(5, "", 0, 0, 0, ".", ".")]
        [TestCase(5, "a", 1, 1, 1, " ", "")]
        [TestCase(5, "a", 99, 1, 1, ".", ".")]
        public void TheRulesAcceptReplaceOrReject(int rule, string text, int pos, int anchor, int focus, string typed, string answer)
        {
            KeyInputField field = InputFieldFixture.New(text);
            field.characterRule = (InputField.CharacterRule)rule;
            field.Select(anchor, focus);
            char result = field.Rule(text, pos, typed[0]);
            Assert.AreEqual(answer, result == 0 ? "" : result.ToString());
            InputFieldFixture.Destroy();
        }

        [Test]
        public void ADisabledFieldOrNoRuleAcceptsEverything()
        {
            KeyInputField field = InputFieldFixture.New();
            Assert.AreEqual('%', field.Rule("", 0, '%'));
            field.characterRule = InputField.CharacterRule.IntegerRule;
            Assert.AreEqual((char)0, field.Rule("", 0, '%'));
            field.enabled = false;
            Assert.AreEqual('%', field.Rule("", 0, '%'));
            InputFieldFixture.Destroy();
        }

        [Test]
        public void TypingANameCharacterByCharacterCapitalisesEachWord()
        {
            KeyInputField field = InputFieldFixture.New();
            field.contentKind = InputField.InputContentKind.PersonName;
            InputFieldFixture.Focus(field);
            foreach (char c in "joHN  doE'' x")
                field.Type(c);
            Assert.AreEqual("John Doe'x", field.value, "no space beside the apostrophe");
            InputFieldFixture.Destroy();
        }

        [Test]
        public void TypingAnAddressCannotDoubleTheDotOrTheAtSign()
        {
            KeyInputField field = InputFieldFixture.New();
            field.contentKind = InputField.InputContentKind.MailAddress;
            InputFieldFixture.Focus(field);
            foreach (char c in "a..b@@c.d")
                field.Type(c);
            Assert.AreEqual("a.b@c.d", field.value);
            InputFieldFixture.Destroy();
        }
    }
}
