using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The fixture's text lays out from its top left corner (-100, 15): character i of a line
    // starts at x -100 + 8 i and is 8 wide; lines are 16 high.
    static class CaretLayout
    {
        public const float Left = -100f;
        public const float Top = 15f;
        public const float Glyph = 8f;

        public static PointerEventArgs Press(Vector2 screen)
        {
            var args = new PointerEventArgs(InputFieldFixture.system);
            args.pointerButton = PointerButton.Left;
            args.pointerPosition = screen;
            RaycastResult hit = args.pointerPressRaycast;
            hit.hitScreenPosition = screen;
            args.pointerPressRaycast = hit;
            return args;
        }
    }

    public class CaretModelTests
    {
        const int kLeft = 276;
        const int kRight = 275;
        const int kUp = 273;
        const int kDown = 274;
        const int kHome = 278;
        const int kControl = 2;

        static int[] Ends(KeyInputField field)
        {
            return new[] {field.selectionAnchorIndex, field.selectionFocusIndex};
        }

        [Test]
        public void RightWithASelectionCollapsesToItsRightEnd()
        {
            KeyInputField field = InputFieldFixture.New("abcdef");
            InputFieldFixture.Focus(field);
            field.Select(1, 4);
            InputFieldFixture.Keys(field, kRight, 0, 0);
            Assert.AreEqual(new[] {4, 4}, Ends(field));
            field.Select(4, 1);
            InputFieldFixture.Keys(field, kLeft, 0, 0);
            Assert.AreEqual(new[] {1, 1}, Ends(field));
            InputFieldFixture.Destroy();
        }

        // Value, line mode, caret, key, modifiers, caret after.
        [TestCase("ab cd", 0, 1, kLeft, kControl, 0)]
        [TestCase("ab cd", 0, 4, kRight, kControl, 5)]
        [TestCase("ab cd", 0, 0, kRight, kControl, 3)]
        [TestCase("ab cd", 0, 5, kLeft, kControl, 3)]
        [TestCase("ab cd", 0, 2, kUp, 0, 0)]
        [TestCase("ab cd", 0, 2, kDown, 0, 5)]
        [TestCase("ab\ncd", 2, 1, kUp, 0, 0)]
        [TestCase("ab\ncd", 2, 4, kDown, 0, 5)]
        [TestCase("ab\ncd", 2, 4, kUp, 0, 1)]
        [TestCase("ab\ncd", 2, 1, kDown, 0, 4)]
        public void TheEditingKeysMoveTheCaret(string value, int lineMode, int caret, int key, int modifiers, int after)
        {
            KeyInputField field = InputFieldFixture.New();
            field.lineMode = (InputField.InputLineMode)lineMode;
            field.value = value;
            InputFieldFixture.Focus(field);
            field.Select(caret, caret);
            InputFieldFixture.Keys(field, key, 0, modifiers);
            Assert.AreEqual(new[] {after, after}, Ends(field));
            InputFieldFixture.Destroy();
        }

        // 25 glyphs fill the 200 wide field: typing at the end keeps the last 25 shown.
        [Test]
        public void ALongLineScrollsWithTheCaretAndBackOnHome()
        {
            KeyInputField field = InputFieldFixture.New();
            InputFieldFixture.Focus(field);
            const string letters = "abcdefghijklmnopqrstuvwxyz0123";
            foreach (char c in letters)
                InputFieldFixture.Keys(field, 0, c, 0);
            Assert.AreEqual(letters, field.value);
            Assert.AreEqual(5, field.windowStart);
            Assert.AreEqual(letters.Substring(5), field.textGraphic.text);
            InputFieldFixture.Keys(field, kHome, 0, 0);
            Assert.AreEqual(0, field.windowStart);
            Assert.AreEqual(letters.Substring(0, 25), field.textGraphic.text);
            InputFieldFixture.Destroy();
        }

        [Test]
        public void APressInAFocusedFieldPutsTheCaretInTheNearerHalf()
        {
            KeyInputField field = InputFieldFixture.New("abcd");
            // Character 2 spans x -84 to -76.
            field.HandlePointerPress(CaretLayout.Press(new Vector2(-79f, 0f)));
            Engine.StepFrames(1);
            Assert.IsTrue(field.hasInputFocus);
            Assert.AreEqual(new[] {4, 0}, Ends(field), "the first press only focuses, all selected");
            field.HandlePointerPress(CaretLayout.Press(new Vector2(-79f, 0f)));
            Assert.AreEqual(new[] {3, 3}, Ends(field));
            field.HandlePointerPress(CaretLayout.Press(new Vector2(-81f, 0f)));
            Assert.AreEqual(new[] {2, 2}, Ends(field));
            field.HandlePointerPress(CaretLayout.Press(new Vector2(50f, 0f)));
            Assert.AreEqual(new[] {4, 4}, Ends(field), "right of the text: the end");
            InputFieldFixture.Destroy();
        }

        // The window starts at 15 with the caret at the end of 40 characters; held left of the
        // field, the focus walks one character per 0.05 s wait of real time at a quarter time
        // scale (scaled waits would give a quarter of the steps).
        [Test]
        public void DraggingLeftOfTheFieldStepsInRealTime()
        {
            KeyInputField field = InputFieldFixture.New(new string('x', 40));
            InputFieldFixture.Focus(field);
            field.Select(40, 40);
            field.RefreshDisplayedText();
            Assert.AreEqual(15, field.windowStart);
            Time.timeScale = 0.25f;
            try
            {
                PointerEventArgs drag = CaretLayout.Press(new Vector2(-150f, 0f));
                field.HandleDragBegin(drag);
                field.HandleDrag(drag);
                Assert.AreEqual(14, field.selectionFocusIndex, "the window's first character, and at once one step left");
                float start = Time.realtimeSinceStartup;
                var seen = new List<int>();
                for (int frame = 0; frame < 30; frame++)
                {
                    Engine.StepFrames(1);
                    seen.Add(field.selectionFocusIndex);
                }
                float elapsed = Time.realtimeSinceStartup - start;
                // One step per 0.05 s of real time at most, and at least one per 0.05 s plus a
                // frame (a real-time wait takes its deadline at its first poll), whatever the
                // time scale; frames are 1/60 s.
                int most = (int)Mathf.Floor(elapsed / 0.05f + 0.001f);
                int least = (int)Mathf.Floor(elapsed / (0.05f + 1f / 60f));
                int focus = field.selectionFocusIndex;
                Assert.IsTrue(14 - focus >= least && 14 - focus <= most, "focus " + focus + " after " + elapsed + " s: " + string.Join(",", seen));
                Assert.AreEqual(40, field.selectionAnchorIndex);
                Assert.AreEqual(focus, field.windowStart, "the window follows");
                field.HandleDragEnd(drag);
                Engine.StepFrames(6);
                Assert.AreEqual(focus, field.selectionFocusIndex, "a released drag stops");
            }
            finally
            {
                Time.timeScale = 1f;
            }
            InputFieldFixture.Destroy();
        }
    }

    public class InputFieldFocusTests
    {
        // The event system goes (as when the application quits) while the field has focus: its
        // modules deselect the field on their way out, and editing ends without an input source.
        [Test]
        public void EditingEndsQuietlyWhenTheEventSystemGoes()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            InputFieldFixture.Focus(field);
            Log.Drain();
            Object.DestroyImmediate(InputFieldFixture.system.gameObject);
            Assert.IsFalse(field.hasInputFocus);
            Assert.AreEqual(new[] {"ended ab"}, InputFieldFixture.heard.ToArray());
            Assert.AreEqual(new string[0], System.Array.ConvertAll(Log.Drain(), e => e.message));
            InputFieldFixture.Destroy();
        }
    }

    public class CaretMeshTests
    {
        static Vector3[] Corners(Mesh mesh)
        {
            return mesh.vertices;
        }

        [Test]
        public void WithoutFocusTheMeshIsEmpty()
        {
            KeyInputField field = InputFieldFixture.New("abc");
            Assert.AreEqual(0, field.CaretMesh().vertices.Length);
            InputFieldFixture.Destroy();
        }

        [TestCase(0f, 0.7f, true)]
        [TestCase(1f, 0.25f, true)]
        [TestCase(1f, 0.75f, false)]
        [TestCase(1f, 1.25f, true)]
        public void TheCaretBlinksAfterTheLastEdit(float rate, float seconds, bool visible)
        {
            KeyInputField field = InputFieldFixture.New("abc");
            field.caretBlinksPerSecond = rate;
            InputFieldFixture.Focus(field);
            InputFieldFixture.Keys(field, 0, 'd', 0);
            Engine.StepFrames((int)(seconds * 60f));
            Assert.AreEqual(visible, field.caretVisible);
            Assert.AreEqual(visible ? 4 : 0, field.CaretMesh().vertices.Length);
            InputFieldFixture.Destroy();
        }

        // The caret after "ab": x -84, 1 wide by default, the line's full height.
        [Test]
        public void TheCaretQuadStandsAtTheCaretWithTheCaretColour()
        {
            KeyInputField field = InputFieldFixture.New("abcd");
            field.caretBlinksPerSecond = 0f;
            field.caretThickness = 2;
            field.caretTint = new Color(1f, 0f, 0f, 1f);
            field.useCaretTint = true;
            InputFieldFixture.Focus(field);
            field.Select(2, 2);
            Engine.StepFrames(1);
            Mesh mesh = field.CaretMesh();
            float x = CaretLayout.Left + 2 * CaretLayout.Glyph;
            float bottom = CaretLayout.Top - 16f;
            Assert.AreEqual(new[] {new Vector3(x, bottom, 0f), new Vector3(x + 2f, bottom, 0f), new Vector3(x + 2f, CaretLayout.Top, 0f),
                new Vector3(x, CaretLayout.Top, 0f)}, Corners(mesh));
            Assert.AreEqual(new[] {0, 1, 2, 2, 3, 0}, mesh.GetIndices(0));
            Assert.AreEqual(new Color32(255, 0, 0, 255), mesh.colors32[0]);
            InputFieldFixture.Destroy();
        }

        // "abcd" overflowing a 20 wide text rectangle (x -10 to 10): a multi-line window holds
        // whole lines, so characters past the edge stay in it.
        static KeyInputField OverflowingField()
        {
            KeyInputField field = InputFieldFixture.New();
            field.lineMode = InputField.InputLineMode.LinesReturnBreaks;
            field.textGraphic.horizontalWrap = 1;
            field.textGraphic.rectTransform.sizeDelta = new Vector2(20f, 30f);
            field.value = "abcd";
            return field;
        }

        // A caret past the text rectangle's right edge stands on the edge.
        [Test]
        public void ACaretRightOfTheRectangleSitsOnItsEdge()
        {
            KeyInputField field = OverflowingField();
            field.caretBlinksPerSecond = 0f;
            InputFieldFixture.Focus(field);
            field.Select(4, 4);
            Engine.StepFrames(1);
            Vector3[] corners = Corners(field.CaretMesh());
            Assert.AreEqual(4, corners.Length);
            Assert.AreEqual(10f, corners[0].x, "the right edge of a 20 wide rectangle");
            InputFieldFixture.Destroy();
        }

        // Lines "ab", "cd", "ef"; "b" to "e" selected: three quads, each from its first selected
        // character to past its last, the middle line whole.
        [Test]
        public void ASelectionOverThreeLinesGivesThreeQuads()
        {
            KeyInputField field = InputFieldFixture.New();
            field.lineMode = InputField.InputLineMode.LinesReturnBreaks;
            field.textGraphic.rectTransform.sizeDelta = new Vector2(200f, 60f);
            field.value = "ab\ncd\nef";
            InputFieldFixture.Focus(field);
            field.Select(1, 7);
            Engine.StepFrames(1);
            Mesh mesh = field.CaretMesh();
            Vector3[] corners = Corners(mesh);
            Assert.AreEqual(12, corners.Length);
            float top = 30f;
            float l = CaretLayout.Left;
            var expected = new[]
            {
                new Vector3(l + 8f, top - 16f, 0f), new Vector3(l + 16f, top - 16f, 0f), new Vector3(l + 16f, top, 0f), new Vector3(l + 8f, top, 0f),
                new Vector3(l, top - 32f, 0f), new Vector3(l + 16f, top - 32f, 0f), new Vector3(l + 16f, top - 16f, 0f), new Vector3(l, top - 16f, 0f),
                new Vector3(l, top - 48f, 0f), new Vector3(l + 8f, top - 48f, 0f), new Vector3(l + 8f, top - 32f, 0f), new Vector3(l, top - 32f, 0f),
            };
            Assert.AreEqual(expected, corners);
            Assert.AreEqual(new Color32(168, 206, 255, 192), mesh.colors32[0]);
            InputFieldFixture.Destroy();
        }

        [Test]
        public void ASelectedLineEndBeyondTheRectangleIsDrawnToItsRightEdge()
        {
            KeyInputField field = OverflowingField();
            InputFieldFixture.Focus(field);
            field.Select(0, 4);
            Engine.StepFrames(1);
            Vector3[] corners = Corners(field.CaretMesh());
            Assert.AreEqual(4, corners.Length);
            Assert.AreEqual(new[] {-10f, 10f}, new[] {corners[0].x, corners[1].x}, "past the edge at 22");
            InputFieldFixture.Destroy();
        }

        // The caret object: named after the field, behind the text, left out of layout, saved nowhere.
        [Test]
        public void TheCaretObjectSitsBehindTheTextAndIsLeftOutOfLayout()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            field.gameObject.layer = 5;
            field.hideKeyboardTextBox = true;
            InputFieldFixture.Focus(field);
            Engine.StepFrames(1);
            Transform first = field.transform.GetChild(0);
            Assert.AreEqual("Field Input Caret", first.name);
            Assert.AreSame(field.textGraphic.transform, field.transform.GetChild(1));
            Assert.AreEqual(52, EngineObjects.HideFlagsOf(first.gameObject));
            Assert.AreEqual(5, first.gameObject.layer);
            Assert.IsTrue(first.GetComponent<LayoutElement>().IgnoresLayout);
            var caretRect = (RectTransform)first;
            RectTransform textRect = field.textGraphic.rectTransform;
            Assert.AreEqual(new[] {textRect.sizeDelta, textRect.anchoredPosition, textRect.pivot},
                new[] {caretRect.sizeDelta, caretRect.anchoredPosition, caretRect.pivot});
            InputFieldFixture.Destroy();
        }

        // The IME's candidate window goes to the caret's first corner, y from the screen's top
        // (a world canvas without a camera takes the world position as the screen position).
        [Test]
        public void EachCaretBuildPlacesTheCompositionWindowAtTheCaret()
        {
            KeyInputField field = InputFieldFixture.New("abcd");
            field.caretBlinksPerSecond = 0f;
            field.hideKeyboardTextBox = true;
            InputFieldFixture.Focus(field);
            field.Select(2, 2);
            Engine.StepFrames(1);
            Input.compositionCursorPos = Vector2.zero;
            field.CaretMesh();
            float x = CaretLayout.Left + 2 * CaretLayout.Glyph;
            Assert.AreEqual(new Vector2(x, Screen.height - (CaretLayout.Top - 16f)), Input.compositionCursorPos);
            InputFieldFixture.Destroy();
        }

        // This platform shows the keyboard's own text box unless the field hides it.
        [Test]
        public void WhereTheKeyboardShowsItsTextBoxNoCaretObjectIsMade()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            Assert.IsFalse(field.hidesKeyboardTextBox);
            InputFieldFixture.Focus(field);
            Engine.StepFrames(1);
            Assert.AreEqual(1, field.transform.childCount);
            InputFieldFixture.Destroy();
        }

        // On a pixel-perfect overlay canvas the quads are moved onto the pixel grid with the text.
        [Test]
        public void OnAPixelPerfectCanvasTheCaretLiesOnThePixelGrid()
        {
            KeyInputField field = InputFieldFixture.New("ab");
            field.caretBlinksPerSecond = 0f;
            Canvas canvas = field.GetComponentInParent<Canvas>();
            canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            canvas.pixelPerfect = true;
            field.transform.position = new Vector3(40.3f, 40.6f, 0f);
            InputFieldFixture.Focus(field);
            field.Select(1, 1);
            Engine.StepFrames(1);
            Vector3 world = field.textGraphic.transform.TransformPoint(field.CaretMesh().vertices[0]);
            Assert.AreEqual(new[] {Mathf.Round(world.x), Mathf.Round(world.y)}, new[] {world.x, world.y});
            InputFieldFixture.Destroy();
        }
    }
}

namespace KestuTest
{
    // The platform kit's keyboard under the engine's on-screen keyboard (test host hooks).
    public static class KitKeyboard
    {
        // Typed on the keyboard: the shell's filter sees it first.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Type(string text);

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Return();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Done();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Cancel();

        // The platform keyboard type its text input was given; -1 before any open.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern int KeyboardType();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern bool Secure();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern bool InputHidden();
    }

    // A field of this platform (8): it opens the on-screen keyboard and mirrors its text.
    public class MirrorField : InputField
    {
    }

    public class KeyboardMirrorTests
    {
        static readonly List<string> s_Heard = new List<string>();
        static readonly List<GameObject> s_Made = new List<GameObject>();
        static EventSystem s_System;

        static MirrorField New(string value, InputField.InputContentKind kind = InputField.InputContentKind.AnyText)
        {
            s_Heard.Clear();
            var eventObject = new GameObject("EventSystem");
            s_Made.Add(eventObject);
            s_System = eventObject.AddComponent<EventSystem>();
            eventObject.AddComponent<StandaloneInputModule>();
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            s_Made.Add(canvas.gameObject);
            RectTransform fieldRect = MaskFixtures.Node("Field", canvas.transform, Vector2.zero, new Vector2(200f, 30f));
            RectTransform textRect = MaskFixtures.Node("Text", fieldRect, Vector2.zero, new Vector2(200f, 30f));
            textRect.gameObject.AddComponent<CanvasRenderer>();
            Text text = textRect.gameObject.AddComponent<Text>();
            text.font = TextObjects.NewFont(false, 16, "Pixel");
            MirrorField field = fieldRect.gameObject.AddComponent<MirrorField>();
            field.textGraphic = text;
            field.contentKind = kind;
            field.value = value;
            field.onValueChanged.AddListener(v => s_Heard.Add("changed " + v));
            field.onEditEnded.AddListener(v => s_Heard.Add("ended " + v));
            Engine.StepFrames(1);
            return field;
        }

        static void Focus(InputField field)
        {
            field.ActivateInputField();
            Engine.StepFrames(1);
            Assert.IsTrue(field.hasInputFocus);
            Assert.IsNotNull(field.activeKeyboard);
            Assert.AreEqual(0, field.activeKeyboard.status);
            s_Heard.Clear();
        }

        static void Destroy()
        {
            if (s_System != null)
                s_System.SetSelection(null);
            foreach (GameObject made in s_Made)
            {
                if (made != null)
                    Object.DestroyImmediate(made);
            }
            s_Made.Clear();
        }

        [Test]
        public void ARejectedLetterLeavesTheValueAndLeavesTheKeyboard()
        {
            MirrorField field = New("1", InputField.InputContentKind.WholeNumber);
            Focus(field);
            Assert.AreEqual(4, KitKeyboard.KeyboardType(), "the number pad");
            Assert.IsFalse(KitKeyboard.Secure());
            KitKeyboard.Type("2");
            Engine.StepFrames(1);
            KitKeyboard.Type("a");
            Engine.StepFrames(1);
            Assert.AreEqual("12", field.value);
            Assert.AreEqual("12", field.activeKeyboard.text);
            KitKeyboard.Type("3");
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"changed 12", "changed 12", "changed 123"}, s_Heard.ToArray());
            Assert.AreEqual(new[] {3, 3}, new[] {field.selectionAnchorIndex, field.selectionFocusIndex}, "the caret follows the end");
            Destroy();
        }

        [Test]
        public void ReturnInALinesReturnEndsFieldEndsWithTheTextBeforeIt()
        {
            MirrorField field = New("ab");
            field.lineMode = InputField.InputLineMode.LinesReturnEnds;
            Focus(field);
            KitKeyboard.Type("c");
            KitKeyboard.Return();
            KitKeyboard.Type("d");
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"ended abc"}, s_Heard.ToArray());
            Assert.IsFalse(field.hasInputFocus);
            Assert.AreEqual("abc", field.value);
            Destroy();
        }

        [Test]
        public void CancellingRestoresTheStartingValue()
        {
            MirrorField field = New("ab");
            Focus(field);
            KitKeyboard.Type("x");
            Engine.StepFrames(1);
            Assert.AreEqual("abx", field.value);
            KitKeyboard.Cancel();
            Engine.StepFrames(1);
            Assert.AreEqual("ab", field.value);
            Assert.IsTrue(field.editCancelled);
            Assert.IsFalse(field.hasInputFocus);
            Assert.AreEqual("ended ab", s_Heard[s_Heard.Count - 1]);
            Destroy();
        }

        [Test]
        public void AReadOnlyFieldPushesItsValueBack()
        {
            MirrorField field = New("ab");
            field.isReadOnly = true;
            Focus(field);
            KitKeyboard.Type("x");
            Engine.StepFrames(1);
            Assert.AreEqual("ab", field.activeKeyboard.text);
            Assert.AreEqual("ab", field.value);
            Assert.AreEqual(new string[0], s_Heard.ToArray());
            Destroy();
        }

        [Test]
        public void DoneEndsWithTheKeyboardsFinalText()
        {
            MirrorField field = New("ab");
            Focus(field);
            KitKeyboard.Type("xy");
            KitKeyboard.Done();
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"changed abxy", "ended abxy"}, s_Heard.ToArray());
            Assert.IsFalse(field.hasInputFocus);
            Assert.IsNull(field.activeKeyboard);
            Destroy();
        }

        // This platform shows the keyboard's own text box unless the field hides it; a masked
        // field opens a secure keyboard.
        [TestCase(false, 0, false)]
        [TestCase(true, 0, true)]
        [TestCase(false, 7, false)]
        public void TheKeyboardOpensWithTheFieldsSettings(bool hide, int kind, bool hidden)
        {
            MirrorField field = New("ab", (InputField.InputContentKind)kind);
            field.hideKeyboardTextBox = hide;
            Focus(field);
            Assert.AreEqual(hide, field.hidesKeyboardTextBox);
            Assert.IsTrue(Input.touchSupported, "the flag is handed over only with touch");
            Assert.AreEqual(hidden, KitKeyboard.InputHidden());
            Assert.AreEqual(kind == 7, KitKeyboard.Secure());
            Assert.AreEqual(new[] {2, 2}, new[] {field.selectionAnchorIndex, field.selectionFocusIndex}, "opening puts the caret at the end");
            Destroy();
        }
    }
}
