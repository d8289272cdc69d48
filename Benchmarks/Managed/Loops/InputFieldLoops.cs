// The input field's value setter through its own name rule, against the plain StringBuilder
// loop that copies the same characters.
using System.Text;
using KestuEngine;
using KestuEngine.UI;

namespace KestuBench
{
    // The window's scroll opened for the loops; it reports where the window starts.
    public class BenchScrollField : InputField
    {
        public int ScrollTo(int caret)
        {
            ScrollToCursor(caret);
            return m_WindowStart;
        }

        public TextGenerator layout { get { return inputGenerator; } }
    }

    public static partial class ManagedLoops
    {
        const int kNameLength = 10000;
        static InputField s_NameField;
        static string s_NameA, s_NameB;
        static StringBuilder s_NameBuilder;

        static string RepeatedName(string word)
        {
            var built = new StringBuilder(kNameLength);
            while (built.Length < kNameLength)
                built.Append(word);
            built.Length = kNameLength;
            return built.ToString();
        }

        // Two names of 10,000 characters that the name rule keeps as they are, so that every
        // call stores a new value.
        public static void PrepareInputField()
        {
            var field = new GameObject("Name field", typeof(RectTransform));
            s_NameField = field.AddComponent<InputField>();
            s_NameField.characterRule = InputField.CharacterRule.NameRule;
            s_NameA = RepeatedName("Ann Lee ");
            s_NameB = RepeatedName("Bob Ray ");
            s_NameBuilder = new StringBuilder(kNameLength);
        }

        public static int InputFieldSetValueNameRule(int count)
        {
            int stored = 0;
            for (int i = 0; i < count; i++)
            {
                s_NameField.value = (i & 1) == 0 ? s_NameA : s_NameB;
                stored += s_NameField.value.Length;
            }
            return stored;
        }

        public static int StringBuilderAppendName(int count)
        {
            int stored = 0;
            StringBuilder built = s_NameBuilder;
            for (int i = 0; i < count; i++)
            {
                string source = (i & 1) == 0 ? s_NameA : s_NameB;
                built.Length = 0;
                for (int c = 0; c < source.Length; c++)
                    built.Append(source[c]);
                stored += built.ToString().Length;
            }
            return stored;
        }

        // A one-line value of 5,000 glyphs of 16 in a 200 wide field (12 glyphs fit): the window
        // jumps between the two ends, against summing the 5,000 widths once.
        const int kScrollLength = 5000;
        static BenchScrollField s_ScrollField;
        static float[] s_ScrollWidths;

        public static void PrepareInputFieldScroll()
        {
            Canvas canvas = new GameObject("Bench Field Canvas", typeof(RectTransform)).AddComponent<Canvas>();
            canvas.renderMode = RenderMode.WorldSpace;
            var fieldObject = new GameObject("Bench Field", typeof(RectTransform));
            ((RectTransform)fieldObject.transform).SetParent(canvas.transform, false);
            var textObject = new GameObject("Bench Field Text", typeof(RectTransform), typeof(CanvasRenderer));
            var rect = (RectTransform)textObject.transform;
            rect.SetParent(fieldObject.transform, false);
            rect.sizeDelta = new Vector2(200f, 30f);
            Text text = textObject.AddComponent<Text>();
            text.font = KestuTest.TextObjects.NewFont(false, 32, "Pixel");
            s_ScrollField = fieldObject.AddComponent<BenchScrollField>();
            s_ScrollField.textGraphic = text;
            s_ScrollField.value = new string('x', kScrollLength);
            var characters = s_ScrollField.layout.characters;
            s_ScrollWidths = new float[kScrollLength];
            for (int i = 0; i < kScrollLength && i < characters.Count; i++)
                s_ScrollWidths[i] = characters[i].charWidth;
        }

        public static int InputFieldScrollToCursor(int count)
        {
            int starts = 0;
            for (int i = 0; i < count; i++)
                starts += s_ScrollField.ScrollTo((i & 1) == 0 ? kScrollLength : 0);
            return starts;
        }

        public static int LinearWidthSum(int count)
        {
            float total = 0f;
            float[] widths = s_ScrollWidths;
            for (int i = 0; i < count; i++)
            {
                float used = 0f;
                for (int c = 0; c < widths.Length; c++)
                    used += widths[c];
                total += used;
            }
            return (int)total;
        }
    }
}
