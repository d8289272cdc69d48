// The input field's value setter through its own name rule, against the plain StringBuilder
// loop that copies the same characters.
using System.Text;
using KestuEngine;
using KestuEngine.UI;

namespace KestuBench
{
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
    }
}
