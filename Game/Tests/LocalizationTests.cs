using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using KestuEngine;
using KestuEngine.UI;
using KestuTest;
using Platform;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The test host's fonts.
    public static class TextObjects
    {
        // A font over a native object of its own.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Font NewFont(bool dynamic, int size, string name);
    }
}

namespace ScreenChecks
{
    // Canvas labels in the device's language, French from the platform kit's language list: game
    // language 3 of the native locale.
    public class Localization
    {
        const int French = 3;

        static void Set(object owner, string field, object value)
        {
            owner.GetType().GetField(field, BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public).SetValue(owner, value);
        }

        // English and French rows, French at the given scale and font; "empty" has no French.
        static FontTable Table(float frenchScale, Font frenchFont)
        {
            var table = ScriptableObject.CreateInstance<FontTable>();
            var fonts = new FontMapping(null, 1f);
            fonts.language3 = new FontOverride(frenchFont, frenchScale);
            Set(table, "fonts", fonts);
            var hello = new LocalizedText("hello") {en_US = "Hello", language3 = "Bonjour"};
            var empty = new LocalizedText("empty") {en_US = "Empty"};
            Set(table, "entries", new[] {hello, empty});
            return table;
        }

        static Text Label(string name, string text, int size, Font font)
        {
            var label = new GameObject(name, typeof(RectTransform));
            Text component = label.AddComponent<Text>();
            component.font = font;
            component.fontSize = size;
            component.text = text;
            return component;
        }

        [Test]
        public void LabelsTakeTheFontTheSizeFactorAndTheTranslationOfTheDevicesLanguage()
        {
            GameHost.Start();
            DeviceHost.SetLanguage("fr-FR");
            var sweep = new SceneSweep();
            var locale = ScriptableObject.CreateInstance<Platform.Native.Locale>();
            Assert.AreEqual(French, locale.Language, "the device speaks French (system language " + Application.systemLanguage + ")");
            var services = new GameObject("Services").AddComponent<PlatformServices>();
            ProgressFlow.Wire(services, "locale", new LocaleReference(), locale);
            Font authored = TextObjects.NewFont(true, 16, "Authored");
            Font french = TextObjects.NewFont(true, 16, "French");
            FontTable plain = Table(1f, null);
            FontTable larger = Table(1.5f, french);
            // The table, the authored text and size; the text, size and font after the start.
            object[][] cases = {
                new object[] {plain, "hello", 20, "Bonjour", 20, authored},
                new object[] {larger, "hello", 20, "Bonjour", 30, french},
                new object[] {larger, "hello", 15, "Bonjour", 22, french},
                new object[] {plain, "unknown", 20, "unknown", 20, authored},
                new object[] {plain, "empty", 20, "empty", 20, authored},
                new object[] {null, "hello", 15, "hello", 15, authored},
            };
            var localized = new LocalizedFont[cases.Length];
            for (int i = 0; i < cases.Length; i++)
            {
                Text label = Label("label " + i, (string)cases[i][1], (int)cases[i][2], authored);
                localized[i] = label.gameObject.AddComponent<LocalizedFont>();
                localized[i].fontTable = (FontTable)cases[i][0];
            }
            GameHost.NextFrame(0.02);
            for (int i = 0; i < cases.Length; i++)
            {
                Text label = localized[i].Text;
                string what = "case " + i + ": " + cases[i][1] + " at " + cases[i][2];
                Assert.AreEqual((string)cases[i][3], label.text, what);
                Assert.AreEqual((int)cases[i][4], label.fontSize, what);
                Assert.AreSame(cases[i][5], label.font, what);
                Assert.AreEqual((string)cases[i][3], localized[i].LocalizedText, what);
            }

            localized[0].SetText("hello");
            Assert.AreEqual("Bonjour", localized[0].Text.text, "a key set shows its translation at once");
            localized[3].SetText("hello");
            Assert.AreEqual("Bonjour", localized[3].LocalizedText);
            sweep.Sweep();
            Object.DestroyImmediate(plain);
            Object.DestroyImmediate(larger);
        }
    }
}
