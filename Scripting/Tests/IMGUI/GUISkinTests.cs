using System;
using System.IO;
using System.Text;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Styles over their native records, their borrowed states and offsets, and skins serving
    // styles by name.
    public class GUISkinTests
    {
        static int Count(LogEntry[] entries, string prefix)
        {
            int n = 0;
            foreach (LogEntry entry in entries)
                if (entry.message.StartsWith(prefix))
                    ++n;
            return n;
        }

        static GUISkin NewSkin()
        {
            return ScriptableObject.CreateInstance<GUISkin>();
        }

        static GUIStyle Named(string name)
        {
            var style = new GUIStyle();
            style.name = name;
            return style;
        }

        static readonly string[] s_SlotNames = {
            "box", "button", "toggle", "label", "textField", "textArea", "window", "horizontalSlider", "horizontalSliderThumb", "verticalSlider",
            "verticalSliderThumb", "horizontalScrollbar", "horizontalScrollbarThumb", "horizontalScrollbarLeftButton", "horizontalScrollbarRightButton",
            "verticalScrollbar", "verticalScrollbarThumb", "verticalScrollbarUpButton", "verticalScrollbarDownButton", "scrollView",
        };

        static void Align(BinaryWriter w)
        {
            while (w.BaseStream.Position % 4 != 0)
                w.Write((byte)0);
        }

        // A reference as object data holds it: the file ID, then the 8-byte path ID.
        static void PutNoReference(BinaryWriter w)
        {
            w.Write(0);
            w.Write(0L);
        }

        static void PutColor(BinaryWriter w, Color c)
        {
            w.Write(c.r);
            w.Write(c.g);
            w.Write(c.b);
            w.Write(c.a);
        }

        // A style field by field: the name, eight states (background, text colour), border,
        // margin, padding and overflow, the font, its size and style, the alignment, word wrap and
        // rich text, the clipping, image position, content offset, fixed sizes and stretching.
        static void PutStyle(BinaryWriter w, string name, int paddingLeft, float fixedHeight, Color normalText)
        {
            byte[] chars = Encoding.UTF8.GetBytes(name);
            w.Write(chars.Length);
            w.Write(chars);
            Align(w);
            for (int state = 0; state < 8; ++state)
            {
                PutNoReference(w);
                PutColor(w, state == 0 ? normalText : Color.black);
            }
            for (int i = 0; i < 16; ++i)
                w.Write(i == 8 ? paddingLeft : 0);
            PutNoReference(w);
            w.Write(0); // font size
            w.Write(0); // font style
            w.Write(0); // alignment
            w.Write((byte)0); // word wrap
            w.Write((byte)1); // rich text
            Align(w);
            w.Write(0); // text clipping
            w.Write(0); // image position
            w.Write(0f); // content offset
            w.Write(0f);
            w.Write(0f); // fixed width
            w.Write(fixedHeight);
            w.Write((byte)1); // stretch width
            w.Write((byte)0); // stretch height
            Align(w);
        }

        // A skin's fields as its object data holds them: no font, the twenty slots under their
        // names (the button padded 3 on the left), the custom styles "Title" (24 high) and "LABEL"
        // (padded 7, blue-grey text), then the settings. customAt: where the custom styles' count is.
        static byte[] LaidOutSkin(out int customAt)
        {
            var stream = new MemoryStream();
            var w = new BinaryWriter(stream);
            PutNoReference(w);
            foreach (string slot in s_SlotNames)
                PutStyle(w, slot, slot == "button" ? 3 : 0, 0f, Color.black);
            customAt = (int)stream.Position;
            w.Write(2);
            PutStyle(w, "Title", 0, 24f, Color.black);
            PutStyle(w, "LABEL", 7, 0f, new Color(0.25f, 0.5f, 0.75f, 1f));
            Align(w);
            w.Write((byte)1); // double click selects a word
            Align(w);
            w.Write((byte)1); // triple click selects a line
            Align(w);
            PutColor(w, Color.white);
            w.Write(-1f);
            PutColor(w, new Color(0.5f, 0.5f, 1f, 1f));
            w.Flush();
            return stream.ToArray();
        }

        static bool SameBytes(byte[] a, byte[] b)
        {
            if (a.Length != b.Length)
                return false;
            for (int i = 0; i < a.Length; ++i)
                if (a[i] != b[i])
                    return false;
            return true;
        }

        [Test]
        public void CustomStylesOfLaidOutSkinBytesAreReadWrittenBackAndServedByName()
        {
            int customAt;
            byte[] bytes = LaidOutSkin(out customAt);
            foreach (bool byTypeTree in new[] {false, true})
            {
                string how = byTypeTree ? "by type tree" : "by layout";
                GUISkin skin = NewSkin();
                Assert.AreEqual(bytes.Length, GuiHost.ReadFields(skin, bytes, byTypeTree), how);
                // As a loaded skin is enabled.
                skin.OnEnable();
                GUIStyle[] custom = skin.customStyles;
                Assert.AreEqual(2, custom.Length, how);
                Assert.AreEqual("Title", custom[0].name, how);
                Assert.AreEqual(24f, custom[0].fixedHeight, how);
                Assert.AreEqual(7, custom[1].padding.left, how);
                Assert.AreEqual(new Color(0.25f, 0.5f, 0.75f, 1f), custom[1].normal.textColor, how);
                Assert.AreEqual(3, skin.button.padding.left, how);
                Assert.AreSame(custom[0], skin.FindStyle("TITLE"), how);
                // A custom style named as a built-in one takes its name; the slot keeps its style.
                Assert.AreSame(custom[1], skin.GetStyle("label"), how);
                Assert.AreEqual("label", skin.label.name, how);
                Assert.AreNotSame(custom[1], skin.label, how);
                Log.Drain();
                Assert.AreSame(GUISkin.error, skin.GetStyle("Subtitle"), how);
                Assert.AreEqual(1, Count(Log.Drain(), "Unable to find style 'Subtitle' in skin"), how);
                Assert.IsTrue(SameBytes(bytes, GuiHost.WriteFields(skin)), "written back as laid out, read " + how);
                Object.DestroyImmediate(skin);
            }
        }

        [Test]
        public void SkinBytesCutShortOrClaimingMoreStylesThanTheyHoldFailToRead()
        {
            int customAt;
            byte[] whole = LaidOutSkin(out customAt);
            byte[] cut = new byte[customAt + 4 + 400];
            Array.Copy(whole, cut, cut.Length);
            byte[] claiming = (byte[])whole.Clone();
            BitConverter.GetBytes(int.MaxValue).CopyTo(claiming, customAt);
            foreach (bool byTypeTree in new[] {false, true})
            {
                string how = byTypeTree ? "by type tree" : "by layout";
                GUISkin skin = NewSkin();
                Assert.AreEqual(-1, GuiHost.ReadFields(skin, cut, byTypeTree), "cut in the second custom style, " + how);
                Object.DestroyImmediate(skin);
                skin = NewSkin();
                Assert.AreEqual(-1, GuiHost.ReadFields(skin, claiming, byTypeTree), "a count past the bytes, " + how);
                Assert.AreEqual(0, skin.customStyles.Length, "no style made for it, " + how);
                Object.DestroyImmediate(skin);
            }
        }

        [Test]
        public void StylesAreFoundByNameWithTheCaseIgnoredAndTheLaterCustomStyleWins()
        {
            GUISkin skin = NewSkin();
            GUIStyle first = Named("x");
            GUIStyle second = Named("X");
            skin.customStyles = new[] {first, null, second};
            Assert.AreSame(skin.button, skin.FindStyle("BUTTON"));
            Assert.AreEqual("button", skin.button.name);
            Assert.AreSame(second, skin.FindStyle("x"));
            Assert.IsNull(skin.FindStyle("nothing"));
            Object.DestroyImmediate(skin);
        }

        [Test]
        public void AMissingStyleIsTheErrorStyleWithOneWarningPerCall()
        {
            GUISkin skin = NewSkin();
            Log.Drain();
            GUIStyle missing = skin.GetStyle("missing");
            skin.GetStyle("missing");
            Assert.AreEqual(2, Count(Log.Drain(), "Unable to find style 'missing'"));
            Assert.AreSame(GUISkin.error, missing);
            Assert.IsTrue(missing.stretchHeight);
            Assert.AreEqual(Color.red, missing.normal.textColor);
            Object.DestroyImmediate(skin);
        }

        [Test]
        public void ASlotSetToNullIsRefilledAndANullCopyCopiesTheErrorStyle()
        {
            GUISkin skin = NewSkin();
            GUIStyle before = skin.toggle;
            skin.toggle = null;
            Assert.IsNotNull(skin.toggle);
            Assert.AreNotSame(before, skin.toggle);
            Assert.AreEqual("toggle", skin.toggle.name);
            Object.DestroyImmediate(skin);

            var copy = new GUIStyle(null);
            Assert.LogContains("Copied style is null. Using the error style instead.");
            Assert.AreEqual(GUISkin.error.name, copy.name);
        }

        [Test]
        public void CopiesAndOffsetsWorkOnTheirOwnRecords()
        {
            var style = Named("source");
            style.wordWrap = true;
            style.fixedHeight = 12;
            style.normal.textColor = new Color(0.25f, 0.5f, 0.75f, 1);
            var copy = new GUIStyle(style);
            copy.fixedHeight = 30;
            Assert.AreEqual("source", copy.name);
            Assert.IsTrue(copy.wordWrap);
            Assert.AreEqual(12f, style.fixedHeight, "the copy has a record of its own");
            Assert.AreEqual(new Color(0.25f, 0.5f, 0.75f, 1), copy.normal.textColor);

            var other = new GUIStyle();
            other.margin.left = 1;
            other.margin.right = 2;
            other.margin.top = 3;
            other.margin.bottom = 4;
            style.margin = other.margin;
            Assert.AreEqual(new[] {1, 2, 3, 4}, new[] {style.margin.left, style.margin.right, style.margin.top, style.margin.bottom});
            other.margin.left = 9;
            Assert.AreEqual(1, style.margin.left, "assigning copies the values");
            Assert.Throws<NullReferenceException>(() => style.margin = null);
            Assert.IsTrue(style.isHeightDependantOnWidth == false, "a fixed height does not depend on the width");
        }

        [Test]
        public void FinalisedWrappersLeaveTheStylesRecord()
        {
            var style = new GUIStyle();
            style.hover.textColor = new Color(1, 0, 1, 1);
            style.m_Hover = null;
            new GUIStyleState().textColor = Color.white;
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Assert.AreEqual(new Color(1, 0, 1, 1), style.hover.textColor);
        }

        [Test]
        public void TheMatrixOfAnOnGUIPassScalesThePointerAndRefusesASingularMatrix()
        {
            GuiHost.ClearQueue();
            GuiLog.Clear();
            var probe = new GameObject("matrix", typeof(MatrixProbe)).GetComponent<MatrixProbe>();
            GuiHost.QueueEvent((int)EventType.MouseDown, 40, 60, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new Vector2(20, 30), probe.scaledPosition);
            Assert.AreEqual(2f, probe.keptScale, "the singular matrix left the old one");
            Assert.LogContains("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
            Object.DestroyImmediate(probe.gameObject);
        }
    }

    // Scales its GUI by 2, then tries a matrix that flattens z.
    public class MatrixProbe : MonoBehaviour
    {
        public Vector2 scaledPosition;
        public float keptScale;

        static Matrix4x4 Scale(float x, float y, float z)
        {
            return new Matrix4x4(new Vector4(x, 0, 0, 0), new Vector4(0, y, 0, 0), new Vector4(0, 0, z, 0), new Vector4(0, 0, 0, 1));
        }

        void OnGUI()
        {
            if (Event.current.type != EventType.MouseDown)
                return;
            GUI.matrix = Scale(2, 2, 1);
            scaledPosition = Event.current.mousePosition;
            GUI.matrix = Scale(1, 1, 0);
            keptScale = GUI.matrix.m00;
        }
    }
}
