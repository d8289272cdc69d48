using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Threading;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Hooks of the text tests (the host's text hooks; the generator bodies are the engine's).
    public static class TextObjects
    {
        // A font over a native object of its own; a static one keeps its own size and style and
        // has glyphs for codes 32 to 127, each size / 2 wide and the size tall, advance size / 2.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Font NewFont(bool dynamic, int size, string name);

        // A text mesh outside any game object, drawing with the font.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.TextMesh NewTextMesh(KestuEngine.Font font);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string TextOf(KestuEngine.TextMesh mesh);

        // The vertices of the text mesh's hidden mesh.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int MeshVertexCount(KestuEngine.TextMesh mesh);

        // A real dynamic font over the font file, with a texture of its own.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Font NewFontFromFile(string path, int size);

        // The font's request for the characters at the size, as the layout makes it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RequestCharacters(KestuEngine.Font font, string text, int size);

        // Native generators not destroyed yet.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int LiveGenerators();

        // The callbacks queued for the main thread, as the player loop runs them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunMainThreadJobs();

        // The layouts the generator's native side ran.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Populations(TextGenerator generator);

        // What the native font code does after rebuilding the font's texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RebuildFontTexture(KestuEngine.Font font);
    }

    // The text generator from scripts: the layout cache over text and settings, the settings a
    // static font cannot honour, the result lists fetched once per layout, and the font's rebuild
    // event, over the engine's native generator.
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

        // The layouts since the last call.
        static int s_Seen;
        static int Layouts(TextGenerator generator)
        {
            int now = TextObjects.Populations(generator);
            int count = now - s_Seen;
            s_Seen = now;
            return count;
        }

        static int VersionOf<T>(List<T> list)
        {
            return (int)typeof(List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        [Test]
        public void EqualTextAndSettingsLayOutOnce()
        {
            var generator = new TextGenerator();
            TextGenerationSettings settings = Settings(TextObjects.NewFont(true, 16, "Sans"));
            Layouts(generator);
            Assert.IsTrue(generator.Populate("hello", settings));
            Assert.IsTrue(generator.Populate("hello", settings));
            TextGenerationSettings nearly = settings;
            nearly.color.r += 1e-8f;
            Assert.IsTrue(nearly.color.r != settings.color.r);
            nearly.generatorFlag1 = true;
            Assert.IsTrue(generator.Populate("hello", nearly));
            Assert.AreEqual(1, Layouts(generator), "a colour 1e-8 away and generatorFlag1 count as the same settings");

            generator.Populate("hello!", nearly);
            nearly.lineSpacing = 1.5f;
            generator.Populate("hello!", nearly);
            generator.Invalidate();
            generator.Populate("hello!", nearly);
            Assert.AreEqual(3, Layouts(generator), "another text, another spacing, an invalidation");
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
            Layouts(generator);
            generator.Populate("text", (TextGenerationSettings)boxed);
            Assert.AreEqual(1, Layouts(generator), field);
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
            Layouts(generator);
            Assert.IsTrue(generator.Populate("abc", settings));
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(2, log.Length);
            Assert.AreEqual("Font size and style overrides need a dynamic font; 'Pixel' is not dynamic, so they are left out.", log[0].message);
            Assert.AreEqual("Best fit needs a dynamic font; 'Pixel' is not dynamic, so it is left out.", log[1].message);
            Assert.AreEqual(Engine.InstanceIDOf(font), log[0].instanceID, "the font is the context");
            Assert.AreEqual(1, Layouts(generator));
            Assert.AreEqual(18f, generator.characters[3].cursorPos.x - generator.characters[0].cursorPos.x, "in the font's own size: three advances of 6");

            Assert.IsTrue(generator.Populate("abc", settings));
            Assert.LogIsEmpty();
            Assert.AreEqual(0, Layouts(generator), "the stored settings are the caller's");
            generator.Dispose();
        }

        [Test]
        public void ADynamicFontKeepsItsSizeWithoutAWarning()
        {
            var generator = new TextGenerator();
            Font font = TextObjects.NewFontFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12);
            TextGenerationSettings settings = Settings(font);
            settings.pivot = Vector2.zero;
            Log.Drain();
            generator.Populate("abc", settings);
            float ownSize = generator.characters[3].cursorPos.x;
            settings.fontSize = 20;
            generator.Populate("abc", settings);
            Assert.LogIsEmpty();
            float larger = generator.characters[3].cursorPos.x;
            Assert.IsTrue(Math.Abs(larger - ownSize * 20f / 12f) <= 3f, "the width at 20 pixels: " + larger + " against " + ownSize + " at 12");
            generator.Dispose();
            Object.DestroyImmediate(font);
        }

        [Test]
        public void WithoutAFontNothingIsLaidOutOrLogged()
        {
            var generator = new TextGenerator();
            TextGenerationSettings settings = Settings(null);
            settings.fontSize = 20;
            settings.bestFit = true;
            Log.Drain();
            Layouts(generator);
            Assert.AreEqual(TextGenerationError.NoFont, generator.PopulateWithError("abc", settings));
            Assert.IsFalse(generator.Populate("abc", settings));
            generator.Invalidate();
            Assert.IsFalse(generator.PopulateWithErrors("abc", settings, null));
            Assert.LogIsEmpty();
            Assert.AreEqual(0, Layouts(generator));
            generator.Dispose();
        }

        [Test]
        public void TheGeneratorsComplaintsAreLoggedWithTheContext()
        {
            // A static font cannot follow the markup's size and bold.
            var generator = new TextGenerator();
            Font font = TextObjects.NewFont(false, 12, "Pixel");
            TextGenerationSettings settings = Settings(font);
            settings.richText = true;
            var context = new GameObject("Label");
            Log.Drain();
            Assert.IsFalse(generator.PopulateWithErrors("<size=20><b>abc</b></size>", settings, context));
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(2, log.Length);
            Assert.AreEqual("The font " + font + " is not dynamic and cannot be drawn at another size.", log[0].message);
            Assert.AreEqual("The font " + font + " is not dynamic and cannot be drawn in another style.", log[1].message);
            Assert.AreEqual(Engine.InstanceIDOf(context), log[1].instanceID);
            Assert.IsFalse(generator.PopulateWithErrors("<size=20><b>abc</b></size>", settings, context), "the cached result fails again");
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
        // so the caller's own settings lay out again afterwards, in the scaled extents plus 0.0001.
        [Test]
        public void PreferredSizesLiftTheirLimitsOnACopy()
        {
            var generator = new TextGenerator();
            TextGenerationSettings settings = Settings(TextObjects.NewFont(false, 10, "Pixel"));
            settings.extents = new Vector2(12f, 50f);
            Layouts(generator);
            Assert.AreEqual(25f, generator.GetPreferredWidth("abcde", settings), "five advances of half the size, unwrapped");
            Assert.AreEqual(30f, generator.GetPreferredHeight("abcde", settings), "wrapped at 12: three lines of the size");
            Assert.AreEqual(0, settings.horizontalOverflow);
            generator.Populate("abcde", settings);
            Assert.AreEqual(3, Layouts(generator));
            Assert.AreEqual(new Rect(0f, 0f, 12f + 0.0001f, 50f + 0.0001f), generator.rectExtents);
            Assert.AreEqual(3, generator.lineCount);
            generator.Dispose();
        }

        // Each list comes from the native side once per layout, refilled in place.
        [Test]
        public void TheResultListsAreFetchedOncePerLayout()
        {
            var generator = new TextGenerator(2);
            TextGenerationSettings settings = Settings(TextObjects.NewFont(false, 10, "Pixel"));
            settings.color = new Color(1f, 0.5f, 0f, 1f);
            settings.pivot = Vector2.zero;
            settings.extents = Vector2.zero;
            settings.horizontalOverflow = 1;
            settings.verticalOverflow = 1;
            generator.Populate("ab", settings);
            Layouts(generator);
            var verts = (List<UIVertex>)generator.verts;
            int version = VersionOf(verts);
            Assert.AreSame(verts, generator.verts);
            Assert.AreEqual(version, VersionOf(verts), "fetched once");
            Assert.AreEqual(8, verts.Count);
            Assert.AreEqual(new Vector3(10f, -10f, 0f), verts[6].position, "the second quad's lower-right corner");
            Assert.AreEqual(new Color32(255, 128, 0, 255), verts[0].color);
            Assert.AreEqual(new Vector4(1f, 0f, 0f, -1f), verts[0].tangent);
            Assert.AreEqual(3, generator.characters.Count);
            Assert.AreEqual(5f, generator.characters[1].cursorPos.x);
            Assert.AreEqual(1, generator.lines.Count);
            Assert.AreEqual(0, Layouts(generator));

            generator.Populate("abc", settings);
            Assert.AreEqual(12, generator.verts.Count);
            Assert.AreEqual(version + 1, VersionOf(verts), "refilled in place once");
            Assert.AreEqual(12, generator.verts.Count);
            Assert.AreEqual(version + 1, VersionOf(verts));
            Assert.AreEqual(1, Layouts(generator));
            generator.Dispose();
        }

        // A font file's glyphs from a script: one record per character and the end of the text, one
        // line, four vertices per visible glyph in a list grown to exactly that, left to right.
        [Test]
        public void AFontFilesTextFillsListsOfExactlyItsSize()
        {
            Font font = TextObjects.NewFontFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16);
            var generator = new TextGenerator();
            TextGenerationSettings settings = Settings(font);
            settings.fontSize = 24;
            settings.pivot = new Vector2(0f, 1f);
            Assert.IsTrue(generator.Populate("Hi there", settings));
            Assert.AreEqual(9, generator.characterCount);
            Assert.AreEqual(1, generator.lineCount);
            var vertices = new List<UIVertex>(1);
            generator.GetVertices(vertices);
            Assert.AreEqual(28, vertices.Count);
            Assert.AreEqual(28, vertices.Capacity);
            var characters = new List<UICharInfo>();
            generator.GetCharacters(characters);
            for (int i = 1; i < characters.Count; i++)
                Assert.IsTrue(characters[i].cursorPos.x > characters[i - 1].cursorPos.x, "pen positions grow: " + i);
            Assert.AreEqual(characters[2].cursorPos.x - characters[1].cursorPos.x, characters[1].charWidth, "the pen moves by the width");
            Assert.IsTrue(vertices[2].position.y < vertices[0].position.y, "y points up");
            generator.Dispose();
            Object.DestroyImmediate(font);
        }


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
            int live = TextObjects.LiveGenerators();
            generator.Dispose();
            generator.Dispose();
            Assert.AreEqual(live - 1, TextObjects.LiveGenerators());
            Assert.AreEqual("_kestu_self", Assert.Throws<ArgumentNullException>(() => { int count = generator.characterCount; }).ParamName);
            Assert.AreEqual("_kestu_self", Assert.Throws<ArgumentNullException>(
                () => generator.Populate("a", Settings(TextObjects.NewFont(true, 10, "Sans")))).ParamName);
        }

        // Collections until the count of native generators stops falling (at most ten); the count.
        static int CollectGenerators(int floor)
        {
            int live = TextObjects.LiveGenerators();
            for (int i = 0; i < 10 && live > floor; i++)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
                TextObjects.RunMainThreadJobs(); // the finaliser's release waits for the main thread
                int now = TextObjects.LiveGenerators();
                if (floor < 0 && now == live)
                    break;
                live = now;
            }
            return live;
        }

        // Made on a thread of its own, so no stack keeps it. Generators earlier tests dropped are
        // finalised first, so that only this one is counted.
        [Test]
        public void AnUndisposedGeneratorIsDestroyedByItsFinaliser()
        {
            int before = CollectGenerators(-1);
            var maker = new Thread(MakeAndDrop);
            maker.Start();
            maker.Join();
            Assert.AreEqual(before + 1, TextObjects.LiveGenerators());
            Assert.AreEqual(before, CollectGenerators(before));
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

        // The text reaches the component as UTF-8 and its hidden mesh gets four vertices a glyph;
        // a destroyed text mesh refuses.
        [Test]
        public void ATextMeshTakesItsText()
        {
            TextMesh mesh = TextObjects.NewTextMesh(TextObjects.NewFont(false, 10, "Pixel"));
            mesh.text = "Score 10 \u00e9";
            Assert.AreEqual("Score 10 \u00e9", TextObjects.TextOf(mesh));
            Assert.AreEqual(7 * 4 + 4, TextObjects.MeshVertexCount(mesh), "seven glyphs and the missing one's empty quad");
            mesh.text = null;
            Assert.AreEqual("", TextObjects.TextOf(mesh));
            Object.DestroyImmediate(mesh);
            Assert.Throws<NullReferenceException>(() => mesh.text = "gone");
        }
    }
}
