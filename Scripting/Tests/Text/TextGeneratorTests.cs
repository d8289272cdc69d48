using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Threading;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Hooks of the text test doubles (the host's fakes of the font and generator bodies).
    public static class TextObjects
    {
        // A font over a native object of its own; a static one keeps its own size and style.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Font NewFont(bool dynamic, int size, string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.TextMesh NewTextMesh();

        // A real dynamic font over the font file, with a texture of its own.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Font NewFontFromFile(string path, int size);

        // The font's request for the characters at the size, as the layout makes it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RequestCharacters(KestuEngine.Font font, string text, int size);

        // Native generators not destroyed yet.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int LiveGenerators();

        // The next layout reports these error bits (1 a dropped size, 2 a dropped style).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FailNextLayout(int errors);

        // What the native font code does after rebuilding the font's texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RebuildFontTexture(KestuEngine.Font font);
    }

    // The text generator from scripts: the layout cache over text and settings, the settings a
    // static font cannot honour, the result lists fetched once per layout, and the font's rebuild
    // event. The native bodies are the host's text fakes, which record each layout as
    // "Populate(...)" with the arguments it got.
    public class TextGeneratorTests
    {
        static TextGenerationSettings Settings(Font font)
        {
            return new TextGenerationSettings
            {
                font = font,
                color = new Color(0.1f, 0.2f, 0.3f, 1f),
                lineSpacing = 1f,
                scaleFactor = 1f,
                extents = new Vector2(200f, 50f),
                pivot = new Vector2(0.5f, 0.5f),
            };
        }

        static string[] Layouts()
        {
            var layouts = new List<string>();
            foreach (string call in Fake.Calls())
            {
                if (call.StartsWith("Populate("))
                    layouts.Add(call);
            }
            return layouts.ToArray();
        }

        [Test]
        public void EqualTextAndSettingsLayOutOnce()
        {
            var generator = new TextGenerator();
            TextGenerationSettings settings = Settings(TextObjects.NewFont(true, 16, "Sans"));
            Fake.Calls();
            Assert.IsTrue(generator.Populate("hello", settings));
            Assert.IsTrue(generator.Populate("hello", settings));
            TextGenerationSettings nearly = settings;
            nearly.color.r += 1e-8f;
            Assert.IsTrue(nearly.color.r != settings.color.r);
            nearly.generatorFlag1 = true;
            Assert.IsTrue(generator.Populate("hello", nearly));
            Assert.AreEqual(1, Layouts().Length, "a colour 1e-8 away and generatorFlag1 count as the same settings");

            generator.Populate("hello!", nearly);
            nearly.lineSpacing = 1.5f;
            generator.Populate("hello!", nearly);
            generator.Invalidate();
            generator.Populate("hello!", nearly);
            Assert.AreEqual(3, Layouts().Length, "another text, another spacing, an invalidation");
            generator.Dispose();
        }

        // Each differing field alone makes a new layout.
        [TestCase("fontSize")]
        [TestCase("scaleFactor")]
        [TestCase("richText")]
        [TestCase("textAnchor")]
        [TestCase("generatorFlag2")]
        [TestCase("bestFitMaxSize")]
        [TestCase("updateBounds")]
        [TestCase("verticalOverflow")]
        [TestCase("pivot")]
        [TestCase("font")]
        public void EachComparedFieldCountsAlone(string field)
        {
            var generator = new TextGenerator();
            TextGenerationSettings settings = Settings(TextObjects.NewFont(true, 16, "Sans"));
            generator.Populate("text", settings);
            object boxed = settings;
            FieldInfo info = typeof(TextGenerationSettings).GetField(field);
            object changed = field == "font" ? (object)TextObjects.NewFont(true, 16, "Other")
                : field == "pivot" ? (object)new Vector2(0.5f, 0.6f)
                : field == "textAnchor" ? (object)TextAnchor.LowerRight
                : info.FieldType == typeof(bool) ? (object)true
                : info.FieldType == typeof(float) ? (object)2f : (object)7;
            info.SetValue(boxed, changed);
            Fake.Calls();
            generator.Populate("text", (TextGenerationSettings)boxed);
            Assert.AreEqual(1, Layouts().Length, field);
            generator.Dispose();
        }

        [Test]
        public void AStaticFontDropsSizeStyleAndBestFitWithTwoWarningsOnce()
        {
            var generator = new TextGenerator();
            Font font = TextObjects.NewFont(false, 12, "Pixel");
            TextGenerationSettings settings = Settings(font);
            settings.fontSize = 20;
            settings.fontStyle = FontStyle.Bold;
            settings.bestFit = true;
            settings.bestFitMinSize = 10;
            settings.bestFitMaxSize = 40;
            Log.Drain();
            Fake.Calls();
            Assert.IsTrue(generator.Populate("abc", settings));
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(2, log.Length);
            Assert.AreEqual("Font size and style overrides need a dynamic font; 'Pixel' is not dynamic, so they are left out.", log[0].message);
            Assert.AreEqual("Best fit needs a dynamic font; 'Pixel' is not dynamic, so it is left out.", log[1].message);
            Assert.AreEqual(Engine.InstanceIDOf(font), log[0].instanceID, "the font is the context");
            Assert.AreEqual(new[] {"Populate(abc,size 0,style 0,bestFit 0 10-40,overflow 00,bounds 0,anchor 0,flags 00,rich 0)"}, Layouts());

            Assert.IsTrue(generator.Populate("abc", settings));
            Assert.LogIsEmpty();
            Assert.AreEqual(0, Layouts().Length, "the stored settings are the caller's");
            generator.Dispose();
        }

        [Test]
        public void ADynamicFontKeepsItsSizeWithoutAWarning()
        {
            var generator = new TextGenerator();
            TextGenerationSettings settings = Settings(TextObjects.NewFont(true, 12, "Sans"));
            settings.fontSize = 20;
            Log.Drain();
            Fake.Calls();
            generator.Populate("abc", settings);
            Assert.LogIsEmpty();
            Assert.IsTrue(Layouts()[0].StartsWith("Populate(abc,size 20,"));
            generator.Dispose();
        }

        [Test]
        public void WithoutAFontNothingIsLaidOutOrLogged()
        {
            var generator = new TextGenerator();
            TextGenerationSettings settings = Settings(null);
            settings.fontSize = 20;
            settings.bestFit = true;
            Log.Drain();
            Fake.Calls();
            Assert.AreEqual(TextGenerationError.NoFont, generator.PopulateWithError("abc", settings));
            Assert.IsFalse(generator.Populate("abc", settings));
            generator.Invalidate();
            Assert.IsFalse(generator.PopulateWithErrors("abc", settings, null));
            Assert.LogIsEmpty();
            Assert.AreEqual(0, Layouts().Length);
            generator.Dispose();
        }

        [Test]
        public void TheGeneratorsComplaintsAreLoggedWithTheContext()
        {
            var generator = new TextGenerator();
            Font font = TextObjects.NewFont(true, 12, "Sans");
            var context = new GameObject("Label");
            Log.Drain();
            TextObjects.FailNextLayout(3);
            Assert.IsFalse(generator.PopulateWithErrors("abc", Settings(font), context));
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(2, log.Length);
            Assert.AreEqual("The font " + font + " is not dynamic and cannot be drawn at another size.", log[0].message);
            Assert.AreEqual("The font " + font + " is not dynamic and cannot be drawn in another style.", log[1].message);
            Assert.AreEqual(Engine.InstanceIDOf(context), log[1].instanceID);
            Assert.IsFalse(generator.PopulateWithErrors("abc", Settings(font), context), "the cached result fails again");
            generator.Dispose();
            Object.DestroyImmediate(context);
        }

        [Test]
        public void BeforeAnyLayoutNoCharacterIsVisible()
        {
            var generator = new TextGenerator();
            Assert.AreEqual(-1, generator.characterCountVisible);
            Assert.AreEqual(0, generator.lineCount);
            generator.Populate("ab\ncd", Settings(TextObjects.NewFont(true, 10, "Sans")));
            Assert.AreEqual(6, generator.characterCount, "five characters and the end of the text");
            Assert.AreEqual(5, generator.characterCountVisible);
            Assert.AreEqual(2, generator.lineCount);
            generator.Dispose();
        }

        // The width lifts both limits; the height only the vertical one. Both go through the cache,
        // so the caller's own settings lay out again afterwards.
        [Test]
        public void PreferredSizesLiftTheirLimitsOnACopy()
        {
            var generator = new TextGenerator();
            TextGenerationSettings settings = Settings(TextObjects.NewFont(true, 10, "Sans"));
            Fake.Calls();
            Assert.AreEqual(25f, generator.GetPreferredWidth("abcde", settings), "five advances of half the size");
            Assert.AreEqual(10f, generator.GetPreferredHeight("abcde", settings), "one line of the size");
            Assert.AreEqual(0, settings.horizontalOverflow);
            generator.Populate("abcde", settings);
            string[] layouts = Layouts();
            Assert.AreEqual(3, layouts.Length);
            Assert.IsTrue(layouts[0].Contains(",overflow 11,bounds 1,"), layouts[0]);
            Assert.IsTrue(layouts[1].Contains(",overflow 10,bounds 1,"), layouts[1]);
            Assert.IsTrue(layouts[2].Contains(",overflow 00,bounds 0,"), layouts[2]);
            Assert.AreEqual(new Rect(0f, 0f, 200f, 50f), generator.rectExtents);
            generator.Dispose();
        }

        // Each list comes from the native side once per layout, refilled in place.
        [Test]
        public void TheResultListsAreFetchedOncePerLayout()
        {
            var generator = new TextGenerator(2);
            TextGenerationSettings settings = Settings(TextObjects.NewFont(true, 10, "Sans"));
            settings.color = new Color(1f, 0.5f, 0f, 1f);
            settings.pivot = Vector2.zero;
            settings.extents = Vector2.zero;
            generator.Populate("ab", settings);
            Fake.Calls();
            IList<UIVertex> verts = generator.verts;
            Assert.AreSame(verts, generator.verts);
            Assert.AreEqual(8, verts.Count);
            Assert.AreEqual(new Vector3(10f, -10f, 0f), verts[6].position, "the second quad's lower-right corner");
            Assert.AreEqual(new Color32(255, 128, 0, 255), verts[0].color);
            Assert.AreEqual(new Vector4(1f, 0f, 0f, -1f), verts[0].tangent);
            Assert.AreEqual(3, generator.characters.Count);
            Assert.AreEqual(5f, generator.characters[1].cursorPos.x);
            Assert.AreEqual(1, generator.lines.Count);
            Assert.AreEqual(new[] {"GetVerticesInternal", "GetCharactersInternal", "GetLinesInternal"}, Fake.Calls());

            generator.Populate("abc", settings);
            Assert.AreEqual(12, generator.verts.Count);
            Assert.AreEqual(12, generator.verts.Count);
            Assert.AreEqual(new[] {"Populate(abc,size 0,style 0,bestFit 0 0-0,overflow 00,bounds 0,anchor 0,flags 00,rich 0)", "GetVerticesInternal"}, Fake.Calls());
            generator.Dispose();
        }

        [TestCase("GetVertices", "The vertices list cannot be null")]
        [TestCase("GetCharacters", "The characters list cannot be null")]
        [TestCase("GetLines", "The lines list cannot be null")]
        public void ANullListIsRefused(string method, string message)
        {
            var generator = new TextGenerator();
            MethodInfo get = typeof(TextGenerator).GetMethod(method);
            var error = Assert.Throws<TargetInvocationException>(() => get.Invoke(generator, new object[] {null}));
            Assert.AreEqual(typeof(ArgumentException), error.InnerException.GetType());
            Assert.AreEqual(message, error.InnerException.Message);
            generator.Dispose();
        }

        [Test]
        public void DisposingTwiceDestroysOnceAndLeavesAnEmptyHandle()
        {
            var generator = new TextGenerator();
            Fake.Calls();
            generator.Dispose();
            generator.Dispose();
            Assert.AreEqual(new[] {"Internal_Destroy"}, Fake.Calls());
            Assert.AreEqual("_kestu_self", Assert.Throws<ArgumentNullException>(() => { int count = generator.characterCount; }).ParamName);
            Assert.AreEqual("_kestu_self", Assert.Throws<ArgumentNullException>(
                () => generator.Populate("a", Settings(TextObjects.NewFont(true, 10, "Sans")))).ParamName);
        }

        // Made on a thread of its own, so no stack keeps it.
        [Test]
        public void AnUndisposedGeneratorIsDestroyedByItsFinaliser()
        {
            int before = TextObjects.LiveGenerators();
            var maker = new Thread(MakeAndDrop);
            maker.Start();
            maker.Join();
            Assert.AreEqual(before + 1, TextObjects.LiveGenerators());
            for (int i = 0; i < 10 && TextObjects.LiveGenerators() > before; i++)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
            Assert.AreEqual(before, TextObjects.LiveGenerators());
        }

        static void MakeAndDrop()
        {
            new TextGenerator();
        }

        [Test]
        public void ACapacityTheListsRefuseLeavesNoNativeGenerator()
        {
            int before = TextObjects.LiveGenerators();
            Assert.Throws<ArgumentOutOfRangeException>(() => new TextGenerator(-5));
            Assert.Throws<OverflowException>(() => new TextGenerator(int.MaxValue));
            Assert.AreEqual(before, TextObjects.LiveGenerators());
        }

        [Test]
        public void TheVertexDefaultsAreSetByTheClassInitialiser()
        {
            Assert.AreEqual(new Color32(255, 255, 255, 255), UIVertex.defaultColor);
            Assert.AreEqual(new Vector4(1f, 0f, 0f, -1f), UIVertex.defaultTangent);
            UIVertex simple = UIVertex.simpleVertex;
            Assert.AreEqual(new Vector3(0f, 0f, -1f), simple.normal);
            Assert.AreEqual(UIVertex.defaultTangent, simple.tangent);
            Assert.AreEqual(UIVertex.defaultColor, simple.color);
            Assert.AreEqual(Vector2.zero, simple.uv3);
        }

        // As the native font code does, through the module's class table.
        static void RaiseRebuilt(Font font)
        {
            TextObjects.RebuildFontTexture(font);
        }

        [Test]
        public void TheRebuildEventReachesItsListenersInOrder()
        {
            Font font = TextObjects.NewFont(true, 10, "Sans");
            RaiseRebuilt(font);
            var heard = new List<string>();
            Action<Font> first = f => heard.Add("first " + f.name);
            Action<Font> second = f => heard.Add("second");
            Font.textureRebuilt += first;
            Font.textureRebuilt += second;
            try
            {
                RaiseRebuilt(font);
                Font.textureRebuilt -= first;
                RaiseRebuilt(font);
            }
            finally
            {
                Font.textureRebuilt -= first;
                Font.textureRebuilt -= second;
            }
            RaiseRebuilt(font);
            Assert.AreEqual(new[] {"first Sans", "second", "second"}, heard);
        }

        // Two threads add and remove listeners at once; none is lost or left behind.
        [Test]
        public void RebuildListenersChangeFromTwoThreadsWithoutALock()
        {
            Font font = TextObjects.NewFont(true, 10, "Sans");
            int calls = 0;
            Action<Font> kept = f => Interlocked.Increment(ref calls);
            Font.textureRebuilt += kept;
            ThreadStart churn = () =>
            {
                for (int i = 0; i < 2000; i++)
                {
                    Action<Font> passing = f => {};
                    Font.textureRebuilt += passing;
                    Font.textureRebuilt -= passing;
                }
            };
            var other = new Thread(churn);
            other.Start();
            churn();
            other.Join();
            RaiseRebuilt(font);
            Font.textureRebuilt -= kept;
            RaiseRebuilt(font);
            Assert.AreEqual(1, calls);
        }

        [Test]
        public void FontMembersReachTheNativeFont()
        {
            Font font = TextObjects.NewFont(false, 24, "Pixel");
            Assert.IsTrue(font.HasCharacter('A'));
            Assert.IsFalse(font.HasCharacter('\u00e9'));
            Assert.AreEqual(24, font.fontSize);
            Assert.IsFalse(font.dynamic);
            Assert.IsNull(font.material);
            Object.DestroyImmediate(font);
            Assert.Throws<NullReferenceException>(() => { int size = font.fontSize; });
        }

        // The font's own request overflows its texture: the texture is rebuilt and the event heard
        // once; characters already there rebuild nothing.
        [Test]
        public void ARequestThatRebuildsTheTextureRaisesTheEventOnce()
        {
            Font font = TextObjects.NewFontFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16);
            Assert.IsTrue(font.dynamic);
            Assert.AreEqual(16, font.fontSize);
            Assert.IsTrue(font.HasCharacter('A'));
            Assert.IsFalse(font.HasCharacter('\n'));
            int rebuilt = 0;
            Action<Font> count = f => { if (f == font) rebuilt++; };
            Font.textureRebuilt += count;
            try
            {
                Assert.IsTrue(TextObjects.RequestCharacters(font, "Hello", 16));
                Assert.AreEqual(0, rebuilt);
                var many = new System.Text.StringBuilder();
                for (char c = 'A'; c <= 'Z'; c++)
                    many.Append(c);
                Assert.IsTrue(TextObjects.RequestCharacters(font, many.ToString(), 60));
                Assert.AreEqual(1, rebuilt);
                Assert.IsTrue(TextObjects.RequestCharacters(font, "Hello", 16));
                Assert.AreEqual(1, rebuilt);
            }
            finally
            {
                Font.textureRebuilt -= count;
                Object.DestroyImmediate(font);
            }
        }

        [Test]
        public void ATextMeshTakesItsText()
        {
            TextMesh mesh = TextObjects.NewTextMesh();
            Fake.Calls();
            mesh.text = "Score 10";
            Assert.AreEqual(new[] {"TextMesh.text=Score 10"}, Fake.Calls());
        }
    }
}
