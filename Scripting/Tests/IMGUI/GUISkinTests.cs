using System;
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
