using System;
using System.Collections.Generic;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Runs the test's GUI code as its OnGUI.
    public class ScriptedGUI : MonoBehaviour
    {
        public Action body;

        void OnGUI()
        {
            if (body != null)
                body();
        }
    }

    // What the GUI tests share: a behaviour running given GUI code, and input sent through the
    // platform layer's queue.
    public class GUIControlFixture
    {
        protected const int MouseDown = (int)EventType.MouseDown;
        protected const int MouseUp = (int)EventType.MouseUp;
        protected const int MouseDrag = (int)EventType.MouseDrag;
        protected const int KeyDown = (int)EventType.KeyDown;
        protected readonly List<string> seen = new List<string>();

        public GUIControlFixture()
        {
            GuiHost.ClearQueue();
            GUIUtility.hotControl = 0;
            GuiHost.SetKeyboardControl(0);
        }

        protected static ScriptedGUI Run(Action body)
        {
            ScriptedGUI gui = new GameObject("gui", typeof(ScriptedGUI)).GetComponent<ScriptedGUI>();
            gui.body = body;
            return gui;
        }

        protected static void Send(int type, float x, float y, int character = 0)
        {
            GuiHost.QueueEvent(type, x, y, character, 0, 0);
            GuiHost.SendQueuedEvents();
            GuiHost.ClearQueue();
        }

        protected static string Type()
        {
            return Event.current.type.ToString();
        }
    }

    // The controls at fixed rectangles, driven by events through the real dispatch.
    public class GUIBasicControls : GUIControlFixture
    {
        static readonly Rect kRect = new Rect(10, 10, 50, 20);
        static readonly GUIStyle s_Style = new GUIStyle();

        [Test]
        public void AButtonIsTrueOnceOnTheReleaseInsideAfterThePressInside()
        {
            int id = 0;
            Run(() =>
            {
                string type = Type();
                bool clicked = GUI.Button(kRect, new GUIContent("b"), s_Style);
                if (type != "Layout")
                    seen.Add(type + ":" + clicked + ":" + Type());
                if (type == "MouseDown")
                    id = GUIUtility.hotControl;
            });
            Send(MouseDown, 20, 15);
            Assert.IsTrue(id != 0, "the press grabs the mouse");
            Send(MouseUp, 21, 16);
            Assert.AreEqual(0, GUIUtility.hotControl);
            GuiHost.Repaint(0);
            Send(MouseUp, 21, 16);
            Assert.AreEqual(new[] {"MouseDown:False:Used", "MouseUp:True:Used", "Repaint:False:Repaint", "MouseUp:False:MouseUp"}, seen.ToArray());
        }

        [Test]
        public void AReleaseOutsideIsFalseAndLeavesChangedFalse()
        {
            Run(() =>
            {
                EventType type = Event.current.type;
                bool clicked = GUI.Button(kRect, new GUIContent("b"), s_Style);
                if (type == EventType.MouseUp)
                    seen.Add(clicked + " " + GUI.changed);
            });
            Send(MouseDown, 20, 15);
            Send(MouseUp, 70, 15);
            Assert.AreEqual(new[] {"False False"}, seen.ToArray());
            Assert.AreEqual(0, GUIUtility.hotControl, "released all the same");

            // A press outside never grabs: its release inside is no click.
            seen.Clear();
            Send(MouseDown, 70, 15);
            Send(MouseUp, 20, 15);
            Assert.AreEqual(new[] {"False False"}, seen.ToArray());
        }

        [Test]
        public void SpaceOnTheKeyboardFocusedToggleFlipsItAndSetsChanged()
        {
            bool value = false;
            int id = 0;
            Run(() =>
            {
                id = GUIUtility.GetControlID(0, FocusType.Passive) + 1;
                EventType type = Event.current.type;
                value = GUI.Toggle(kRect, value, new GUIContent("t"), s_Style);
                if (type == EventType.KeyDown)
                    seen.Add(value + " " + GUI.changed);
            });
            GuiHost.Repaint(0);
            Send(KeyDown, 0, 0, ' ');
            Assert.AreEqual(new[] {"False False"}, seen.ToArray(), "without focus");
            GuiHost.SetKeyboardControl(id);
            Send(KeyDown, 0, 0, ' ');
            GuiHost.SetKeyboardControl(id);
            Send(KeyDown, 0, 0, 'a');
            GuiHost.SetKeyboardControl(id);
            Send(KeyDown, 0, 0, ' ');
            Assert.AreEqual(new[] {"False False", "True True", "True False", "False True"}, seen.ToArray());
        }

        [Test]
        public void AToggleFlipsOnTheClickInside()
        {
            bool value = true;
            Run(() => value = GUI.Toggle(kRect, value, new GUIContent("t"), s_Style));
            Send(MouseDown, 20, 15);
            Send(MouseUp, 20, 15);
            Assert.IsFalse(value);
            Send(MouseDown, 20, 15);
            Send(MouseUp, 20, 15);
            Assert.IsTrue(value);
        }

        [Test]
        public void ARepeatButtonIsTrueOnEveryRepaintWhileHeldInside()
        {
            Run(() =>
            {
                EventType type = Event.current.type;
                bool held = GUI.RepeatButton(kRect, new GUIContent("r"), s_Style, FocusType.Passive);
                if (type == EventType.Repaint || type == EventType.MouseUp)
                    seen.Add(type + ":" + held);
            });
            GuiHost.Repaint(0);
            Send(MouseDown, 20, 15);
            GuiHost.Repaint(0);
            GuiHost.Repaint(0);
            Send(MouseDrag, 80, 15);
            GuiHost.Repaint(0);
            Send(MouseDrag, 20, 15);
            GuiHost.Repaint(0);
            Send(MouseUp, 20, 15);
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"Repaint:False", "Repaint:True", "Repaint:True", "Repaint:False", "Repaint:True", "MouseUp:True", "Repaint:False"},
                seen.ToArray());
        }

        // A label sets its tooltip as the mouse tooltip only in the repaint and only with the pointer
        // over it.
        [TestCase("tip", 20f, 15f, "tip")]
        [TestCase("", 20f, 15f, null)]
        [TestCase("tip", 80f, 15f, null)]
        public void ALabelSetsItsTooltipOnlyUnderThePointer(string tooltip, float x, float y, string expected)
        {
            Run(() =>
            {
                GUI.Label(kRect, new GUIContent("l", null, tooltip), s_Style);
                if (Event.current.type == EventType.Repaint)
                    seen.Add(GuiHost.MouseTooltip() ?? "none");
            });
            Send(MouseDrag, x, y);
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {expected ?? "none"}, seen.ToArray());
        }

        [Test]
        public void SettingTheSkinToNullInstallsTheDefaultSkin()
        {
            GUISkin mine = ScriptableObject.CreateInstance<GUISkin>();
            Run(() =>
            {
                GUI.skin = mine;
                seen.Add((GUI.skin == mine) + " " + (GUISkin.current == mine));
                GUI.skin = null;
                GUISkin fallback = GUIUtility.GetDefaultSkin();
                seen.Add((GUI.skin == fallback) + " " + (fallback == null || GUISkin.current == fallback));
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"True True", "True True", "True True", "True True"}, seen.ToArray(), "Layout and Repaint");
            Object.DestroyImmediate(mine);
        }

        static readonly Action[] s_Controls =
        {
            () => GUI.Label(kRect, GUIContent.none, s_Style),
            () => GUI.Box(kRect, GUIContent.none, s_Style),
            () => GUI.Button(kRect, "b"),
            () => GUI.Button(kRect, GUIContent.none, s_Style),
            () => GUI.RepeatButton(kRect, GUIContent.none, s_Style, FocusType.Passive),
            () => GUI.Toggle(kRect, false, GUIContent.none, s_Style),
            () => GUI.BeginGroup(kRect, GUIContent.none, s_Style),
            () => { GUISkin skin = GUI.skin; },
            () => GUILayout.Label("l"),
            () => GUILayout.Button("b"),
            () => GUILayout.Toggle(false, "t"),
            () => GUILayout.Space(3),
            () => GUILayout.BeginArea(kRect),
            () => GUILayout.EndArea(),
            () => GUILayoutUtility.GetRect(GUIContent.none, s_Style),
        };

        [Test]
        public void ControlsOutsideOnGUIThrowBeforeTheyTouchAnything()
        {
            int clips = GuiHost.ClipCount();
            for (int i = 0; i < s_Controls.Length; ++i)
            {
                ArgumentException e = Assert.Throws<ArgumentException>(s_Controls[i], "control " + i);
                Assert.AreEqual("You can only call GUI functions from inside OnGUI.", e.Message);
            }
            Assert.AreEqual(clips, GuiHost.ClipCount());
        }

        [Test]
        public void SettingChangedToItsValueTellsNobody()
        {
            int told = 0;
            GUIUtility.guiChanged = () => ++told;
            try
            {
                Run(() =>
                {
                    GUI.changed = false;
                    seen.Add(told.ToString());
                    GUI.changed = true;
                    GUI.changed = true;
                    seen.Add(told.ToString());
                });
                GuiHost.Repaint(0);
            }
            finally
            {
                GUIUtility.guiChanged = null;
            }
            Assert.AreEqual(new[] {"0", "1", "1", "2"}, seen.ToArray(), "Layout and Repaint, each starting unchanged");
        }
    }
}
