using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The layout controls in a screen of their own, with a skin whose font and offsets make every
    // rectangle computable by hand.
    public class GUILayoutControls : GUIControlFixture
    {
        GUISkin m_Skin;

        static void Offsets(GUIStyle style, int margin, int padding)
        {
            style.margin = new RectOffset(margin, margin, margin, margin);
            style.padding.left = style.padding.right = style.padding.top = style.padding.bottom = padding;
        }

        public GUILayoutControls()
        {
            m_Skin = ScriptableObject.CreateInstance<GUISkin>();
            // Glyphs 10 wide, lines 20 apart.
            m_Skin.font = TextObjects.NewFont(false, 20, "Cells");
            Offsets(m_Skin.label, 4, 2);
            Offsets(m_Skin.button, 4, 6);
            Offsets(m_Skin.toggle, 4, 3);
        }

        [Test]
        public void AnAreaWithALabelAndARowOfButtonsASpaceAndAToggle()
        {
            bool sound = false;
            Run(() =>
            {
                GUI.skin = m_Skin;
                GUILayout.BeginArea(new Rect(40, 150, Screen.width - 80, Screen.height - 80));
                GUILayout.Label("Settings");
                Rect label = GUILayoutUtility.current.receivingGroup.entries[0].rect;
                GUILayout.BeginHorizontal();
                if (GUILayout.Button("One", GUILayout.Width(100)))
                    seen.Add("clicked 1");
                if (GUILayout.Button("Two", GUILayout.Width(100)))
                    seen.Add("clicked 2");
                GUILayout.Space(10);
                sound = GUILayout.Toggle(sound, "Sound");
                if (Event.current.type == EventType.Repaint)
                {
                    seen.Add("label " + label);
                    foreach (GUILayoutEntry entry in GUILayoutUtility.current.receivingGroup.entries)
                        seen.Add(entry.rect.ToString());
                }
                GUILayout.EndHorizontal();
                GUILayout.EndArea();
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {1000, 500}, new[] {Screen.width, Screen.height}, "the host's screen");
            // The row's stretching toggle takes the area's surplus beyond 100 + 4 + 100 + 10 + 4 + 56.
            Assert.AreEqual(new[]
            {
                "label (x:0.00, y:0.00, width:920.00, height:24.00)", "(x:0.00, y:28.00, width:100.00, height:32.00)",
                "(x:104.00, y:28.00, width:100.00, height:32.00)", "(x:204.00, y:24.00, width:10.00, height:0.00)",
                "(x:218.00, y:28.00, width:702.00, height:26.00)",
            }, seen.ToArray());

            // The second button's centre, in screen space.
            seen.Clear();
            Send(MouseDown, 40 + 154, 150 + 44);
            Send(MouseUp, 40 + 154, 150 + 44);
            Assert.AreEqual(new[] {"clicked 2"}, seen.ToArray());
            Send(MouseDown, 40 + 300, 150 + 40);
            Send(MouseUp, 40 + 300, 150 + 40);
            Assert.IsTrue(sound, "the toggle flips on its click");
            Object.DestroyImmediate(m_Skin);
        }

        [Test]
        public void AVerticalRowStacksAndAHorizontalScopeClosesOnceWhenDisposedTwice()
        {
            var style = new GUIStyle();
            style.fixedWidth = 30;
            style.fixedHeight = 10;
            Run(() =>
            {
                var scope = new GUILayout.HorizontalScope();
                GUILayoutUtility.GetRect(GUIContent.none, style);
                GUILayoutUtility.GetRect(GUIContent.none, style);
                scope.Dispose();
                scope.Dispose();
                using (new GUILayout.VerticalScope())
                {
                    GUILayoutUtility.GetRect(GUIContent.none, style);
                    GUILayoutUtility.GetRect(GUIContent.none, style);
                }
                if (Event.current.type == EventType.Repaint)
                {
                    foreach (GUILayoutEntry group in GUILayoutUtility.current.receivingGroup.entries)
                        foreach (GUILayoutEntry entry in ((GUILayoutGroup)group).entries)
                            seen.Add(entry.rect.ToString());
                }
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[]
            {
                "(x:0.00, y:0.00, width:30.00, height:10.00)", "(x:30.00, y:0.00, width:30.00, height:10.00)",
                "(x:0.00, y:10.00, width:30.00, height:10.00)", "(x:0.00, y:20.00, width:30.00, height:10.00)",
            }, seen.ToArray(), "both groups stay inside the top level");
            Object.DestroyImmediate(m_Skin);
        }

        [Test]
        public void AScopeDisposedWhileTheGUIExitsClosesNothing()
        {
            int depth = -1;
            Run(() =>
            {
                var scope = new GUILayout.VerticalScope();
                GUIUtility.guiIsExiting = true;
                scope.Dispose();
                GUIUtility.guiIsExiting = false;
                depth = GUILayoutUtility.current.groupStack.Count;
                GUILayout.EndVertical();
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(2, depth, "the top level and the scope's group");
            Object.DestroyImmediate(m_Skin);
        }

        [Test]
        public void TheScratchContentIsOneObjectWhoseTextTheNextCallReplaces()
        {
            GUIContent first = GUIContent.Scratch("a");
            first.tooltip = "tip";
            GUIContent second = GUIContent.Scratch("b");
            Assert.AreSame(first, second);
            Assert.AreEqual("b", first.text);
            Assert.AreEqual("", first.tooltip);
            GUIContent[] many = GUIContent.Scratch(new[] {"x", "y"});
            Assert.AreEqual(2, many.Length);
            Assert.AreNotSame(many[0], many[1]);
            Assert.AreEqual("y", many[1].text);
            var copy = new GUIContent(many[0]);
            Assert.AreEqual("x", copy.text);
            Assert.Throws<NullReferenceException>(() => new GUIContent((GUIContent)null));
            Object.DestroyImmediate(m_Skin);
        }
    }
}
