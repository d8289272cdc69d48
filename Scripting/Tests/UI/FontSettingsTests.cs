using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Font settings as stored, and the tracker that forwards a font's texture rebuild to exactly
    // the texts using the font, listening to the font event only while it tracks any.
    public class FontSettingsTests
    {
        const BindingFlags StaticPrivate = BindingFlags.Static | BindingFlags.NonPublic;

        // Stored sizes are repaired on loading: the size into 0-300, the best-fit bounds around it.
        [TestCase(500, 600, 5, 300, 300, 300)]
        [TestCase(-4, 3, 2, 0, 0, 2)]
        public void StoredFontSizesAreRepaired(int size, int min, int max, int repairedSize, int repairedMin, int repairedMax)
        {
            string json = "{\"m_FontSize\": " + size + ", \"m_MinSize\": " + min + ", \"m_MaxSize\": " + max + "}";
            FontSettings settings = JsonUtility.FromJson<FontSettings>(json);
            Assert.AreEqual(new[] {repairedSize, repairedMin, repairedMax}, new[] {settings.fontSize, settings.minSize, settings.maxSize});
        }

        [Test]
        public void DefaultsAndFormerNames()
        {
            FontSettings defaults = FontSettings.DefaultFontSettings();
            Assert.AreEqual(new object[] {null, 14, FontStyle.Normal, false, 10, 40, TextAnchor.UpperLeft, false, true, 0, 0, 1f}, Fields(defaults));
            Assert.AreEqual(new object[] {null, 0, FontStyle.Normal, false, 0, 0, TextAnchor.UpperLeft, false, false, 0, 0, 0f}, Fields(new FontSettings()));
            FontSettings former = JsonUtility.FromJson<FontSettings>("{\"fontSize\": 20, \"fontStyle\": 2, \"alignment\": 4, \"richText\": true, \"m_MaxSize\": 40}");
            Assert.AreEqual(new object[] {20, FontStyle.Italic, TextAnchor.MiddleCenter, true}, new object[] {former.fontSize, former.fontStyle, former.alignment, former.richText});
        }

        static object[] Fields(FontSettings s)
        {
            return new object[]
            {
                s.font, s.fontSize, s.fontStyle, s.bestFit, s.minSize, s.maxSize, s.alignment, s.alignByGeometry, s.richText, s.horizontalOverflow,
                s.verticalOverflow, s.lineSpacing,
            };
        }

        static Dictionary<Font, IndexedSet<Text>> Tracked()
        {
            return (Dictionary<Font, IndexedSet<Text>>)typeof(FontRebuildTracker).GetField("s_Tracked", StaticPrivate).GetValue(null);
        }

        // How many times the tracker's callback is subscribed to the font event.
        static int Subscriptions()
        {
            var handler = (Action<Font>)typeof(Font).GetField("s_TextureRebuilt", StaticPrivate).GetValue(null);
            int count = 0;
            if (handler != null)
            {
                foreach (Delegate entry in handler.GetInvocationList())
                {
                    if (entry.Method.DeclaringType == typeof(FontRebuildTracker))
                        count++;
                }
            }
            return count;
        }

        // A disabled text: the test decides when it is tracked.
        static ProbeText NewText(Canvas canvas, Font font)
        {
            RectTransform rect = MaskFixtures.Node("Text", canvas.transform, Vector2.zero, new Vector2(200f, 50f));
            rect.gameObject.AddComponent<CanvasRenderer>();
            ProbeText text = rect.gameObject.AddComponent<ProbeText>();
            text.font = font;
            text.text = "Level 12";
            text.enabled = false;
            return text;
        }

        static Font NewDynamicFont()
        {
            return TextObjects.NewFontFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16);
        }

        [Test]
        public void TrackingTwiceAndStoppingOnceLeavesNoEntry()
        {
            Font font = NewDynamicFont();
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            ProbeText text = NewText(canvas, font);
            int subscribed = Subscriptions();
            FontRebuildTracker.StartTracking(text);
            FontRebuildTracker.StartTracking(text);
            Assert.AreEqual(1, FontRebuildTracker.TrackedCount(font));
            FontRebuildTracker.StopTracking(text);
            Assert.IsFalse(Tracked().ContainsKey(font));
            Assert.AreEqual(subscribed, Subscriptions());
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(font);
        }

        // The font is read again on stopping: the old font keeps its entry.
        [Test]
        public void StoppingAfterAFontChangeLooksUpTheNewFont()
        {
            Font first = NewDynamicFont();
            Font second = NewDynamicFont();
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            ProbeText text = NewText(canvas, first);
            FontRebuildTracker.StartTracking(text);
            var settings = (FontSettings)typeof(Text).GetField("m_FontSettings", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(text);
            settings.font = second;
            FontRebuildTracker.StopTracking(text);
            Assert.AreEqual(1, FontRebuildTracker.TrackedCount(first));
            Assert.IsFalse(Tracked().ContainsKey(second));
            settings.font = first;
            FontRebuildTracker.StopTracking(text);
            Assert.IsFalse(Tracked().ContainsKey(first));
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(first);
            Object.DestroyImmediate(second);
        }

        // Subscribed exactly while a text is tracked; once the last one stops, a rebuild reaches
        // nothing, even a text that is still enabled.
        [Test]
        public void AfterTheLastTextStopsARebuildReachesNothing()
        {
            Font font = NewDynamicFont();
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            ProbeText text = NewText(canvas, font);
            Assert.AreEqual(0, Subscriptions(), "no text tracked");
            text.enabled = true;
            Assert.AreEqual(1, Subscriptions());
            Engine.StepFrames(1);
            int[] marks = text.Marks();
            TextObjects.RebuildFontTexture(font);
            Assert.AreEqual(new[] {marks[0] + 1, marks[1] + 1, marks[2] + 1}, text.Marks(), "tracked: the text refreshes");

            FontRebuildTracker.StopTracking(text);
            Assert.AreEqual(0, Subscriptions());
            marks = text.Marks();
            TextObjects.RebuildFontTexture(font);
            Assert.AreEqual(marks, text.Marks());
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(font);
        }

        // The tracker keeps a text destroyed while tracked: the rebuild must pass it by.
        [Test]
        public void ARebuildPassesByADestroyedTrackedText()
        {
            Font font = NewDynamicFont();
            Canvas canvas = MaskFixtures.NewCanvas(RenderMode.WorldSpace);
            ProbeText gone = NewText(canvas, font);
            ProbeText kept = NewText(canvas, font);
            FontRebuildTracker.StartTracking(gone);
            kept.enabled = true;
            Object.DestroyImmediate(gone.gameObject);
            Assert.AreEqual(2, FontRebuildTracker.TrackedCount(font));
            Engine.StepFrames(1);
            Log.Drain();
            int[] marks = kept.Marks();
            TextObjects.RebuildFontTexture(font);
            Assert.LogIsEmpty();
            Assert.AreEqual(new[] {marks[0] + 1, marks[1] + 1, marks[2] + 1}, kept.Marks());
            FontRebuildTracker.StopTracking(gone);
            Object.DestroyImmediate(canvas.gameObject);
            Object.DestroyImmediate(font);
            Assert.AreEqual(0, Subscriptions());
        }
    }
}
