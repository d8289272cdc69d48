using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Windows declared by real OnGUI code and driven by events through the dispatch: focus and
    // order, drags held by a window's control, windows dropped when not declared, laid-out
    // windows and the errors of window functions.
    public class GUIWindows : GUIControlFixture
    {
        static readonly Rect kFirst = new Rect(10, 10, 100, 100);
        static readonly Rect kSecond = new Rect(50, 50, 100, 100);
        // The test host has no built-in skin.
        readonly GUISkin m_Skin = ScriptableObject.CreateInstance<GUISkin>();

        ScriptedGUI RunSkinned(Action body)
        {
            return Run(() =>
            {
                GUI.skin = m_Skin;
                body();
            });
        }

        // Notes every call of the window function but the layout pass's.
        GUI.WindowFunction Noting(string tag)
        {
            return id =>
            {
                if (Event.current.type != EventType.Layout)
                    seen.Add(tag + id + ":" + Type());
            };
        }

        [Test]
        public void AClickedWindowComesToTheFrontTakesFocusAndIsDrawnLast()
        {
            RunSkinned(() =>
            {
                GUI.Window(1, kFirst, Noting("w"), "one");
                GUI.Window(2, kSecond, Noting("w"), "two");
            });
            GuiHost.Repaint(0);
            Assert.AreEqual("focus -1: 1@0 2@1", GuiHost.WindowList());
            Assert.AreEqual(new[] {"w2:Repaint", "w1:Repaint"}, seen.ToArray(), "the front window is drawn last");

            // The second window lies behind the first; a press where only it shows brings it up.
            seen.Clear();
            Send(MouseDown, 140, 140);
            Assert.AreEqual("focus 2: 2@0 1@1", GuiHost.WindowList());
            Assert.AreEqual(new[] {"w2:MouseDown"}, seen.ToArray(), "only the hit window sees the press");
            seen.Clear();
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"w1:Repaint", "w2:Repaint"}, seen.ToArray());

            // Keys go to the focused window even with the pointer over the other one.
            seen.Clear();
            Send(KeyDown, 20, 20, 'a');
            Assert.AreEqual(new[] {"w2:KeyDown"}, seen.ToArray());

            // Where both overlap, the front one takes the press.
            seen.Clear();
            Send(MouseDown, 60, 60);
            Assert.AreEqual(new[] {"w2:MouseDown"}, seen.ToArray());
            Assert.AreEqual("focus 2: 2@0 1@1", GuiHost.WindowList());
        }

        [Test]
        public void ADragLeavingTheWindowKeepsReachingItWhileItsControlHoldsTheMouse()
        {
            GuiLog.Clear();
            GuiProbe beneath = new GameObject("beneath", typeof(GuiProbe)).GetComponent<GuiProbe>();
            beneath.label = "beneath";
            RunSkinned(() => GUI.Window(3, kFirst, id =>
            {
                int control = GUIUtility.GetControlID(5, FocusType.Passive);
                Event e = Event.current;
                switch (e.GetTypeForControl(control))
                {
                    case EventType.MouseDown:
                        if (new Rect(0, 0, 100, 100).Contains(e.mousePosition))
                        {
                            GUIUtility.hotControl = control;
                            seen.Add("down at " + e.mousePosition);
                            e.Use();
                        }
                        break;
                    case EventType.MouseDrag:
                        if (GUIUtility.hotControl == control)
                        {
                            seen.Add("drag at " + e.mousePosition);
                            e.Use();
                        }
                        break;
                    case EventType.MouseUp:
                        if (GUIUtility.hotControl == control)
                        {
                            GUIUtility.hotControl = 0;
                            seen.Add("up");
                            e.Use();
                        }
                        break;
                }
            }, "drag"));
            Send(MouseDown, 20, 30);
            Send(MouseDrag, 500, 400);
            Send(MouseUp, 500, 400);
            // With nothing held, a drag outside reaches no window.
            Send(MouseDrag, 500, 400);
            Assert.AreEqual(new[] {"down at (10.0, 20.0)", "drag at (490.0, 390.0)", "up"}, seen.ToArray());
            // The behaviour beneath sees the window's events as used; the last drag is its own.
            Assert.AreEqual(new[]
            {
                "beneath:Layout", "beneath:Used", "beneath:Layout", "beneath:Used", "beneath:Layout", "beneath:Used", "beneath:Layout",
                "beneath:MouseDrag",
            }, GuiLog.seen.ToArray());
        }

        [Test]
        public void AWindowNotDeclaredForAFrameIsGoneAtTheNextLayoutWithItsFocus()
        {
            bool declare = true;
            RunSkinned(() =>
            {
                if (declare)
                    GUI.Window(4, kFirst, Noting("w"), "gone");
            });
            Send(MouseDown, 20, 20);
            Assert.AreEqual("focus 4: 4@0", GuiHost.WindowList());
            declare = false;
            seen.Clear();
            GuiHost.Repaint(0);
            Assert.AreEqual("focus -1:", GuiHost.WindowList());
            Assert.AreEqual(new string[0], seen.ToArray(), "the dropped window is not drawn");
        }

        [Test]
        public void ALaidOutWindowTakesTheSizeOfItsContentsAndClicksReachThem()
        {
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            RectOffset padding = skin.window.padding;
            padding.left = padding.right = padding.top = padding.bottom = 5;
            skin.button.margin = new RectOffset(4, 4, 4, 4);
            Rect placed = new Rect();
            Rect button = new Rect();
            Run(() =>
            {
                GUI.skin = skin;
                Rect r = GUILayout.Window(6, new Rect(100, 50, 0, 0), id =>
                {
                    if (GUILayout.Button("go", GUILayout.Width(80), GUILayout.Height(30)))
                        seen.Add("pressed");
                    if (Event.current.type == EventType.Repaint)
                        button = GUILayoutUtility.current.receivingGroup.entries[0].rect;
                }, "laid out");
                if (Event.current.type == EventType.Repaint)
                    placed = r;
            });
            GuiHost.Repaint(0);
            // The button and the larger of its margin and the window's padding on each side.
            Assert.AreEqual(new Rect(100, 50, 90, 40), placed);
            Assert.AreEqual(new Rect(5, 5, 80, 30), button);
            Send(MouseDown, 100 + 5 + 40, 50 + 5 + 15);
            Send(MouseUp, 100 + 5 + 40, 50 + 5 + 15);
            Assert.AreEqual(new[] {"pressed"}, seen.ToArray());
            Object.DestroyImmediate(skin);
        }

        [Test]
        public void AWindowDeclaredInsideAWindowFunctionIsRefusedWithAZeroRect()
        {
            Rect inner = new Rect(1, 1, 1, 1);
            RunSkinned(() => GUI.Window(7, kFirst, id => inner = GUI.Window(8, kSecond, Noting("w"), "inner"), "outer"));
            GuiHost.Repaint(0);
            Assert.AreEqual(new Rect(0, 0, 0, 0), inner);
            Assert.LogContains("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
            Assert.AreEqual("focus -1: 7@0", GuiHost.WindowList());
        }

        [Test]
        public void AWindowWhoseBehaviourIsDestroyedMeanwhileIsNotDrawn()
        {
            ScriptedGUI gui = null;
            gui = RunSkinned(() =>
            {
                GUI.Window(11, kFirst, Noting("w"), "front");
                // Drawn first, behind the other: it destroys the behaviour both belong to.
                GUI.Window(12, kSecond, id =>
                {
                    seen.Add("w12:" + Type());
                    if (Event.current.type == EventType.Repaint)
                        Object.DestroyImmediate(gui.gameObject);
                }, "back");
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"w12:Layout", "w12:Repaint"}, seen.ToArray());
            Assert.LogIsEmpty();
        }

        [Test]
        public void AnExceptionInAWindowFunctionIsLoggedAndTheOtherWindowsStillDraw()
        {
            RunSkinned(() =>
            {
                GUI.Window(9, kFirst, id =>
                {
                    GUIClip.Push(new Rect(0, 0, 5, 5), Vector2.zero, Vector2.zero, false);
                    throw new InvalidOperationException("thrown in a window");
                }, "throws");
                GUI.Window(10, new Rect(300, 300, 50, 50), Noting("w"), "draws");
            });
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"w10:Repaint"}, seen.ToArray());
            LogEntry[] entries = Log.Drain();
            int thrown = 0;
            foreach (LogEntry entry in entries)
            {
                Assert.IsFalse(entry.message.Contains("GUIClips"), "the window's clips are emptied with it: " + entry.message);
                if (entry.message.Contains("thrown in a window"))
                    ++thrown;
            }
            Assert.AreEqual(2, thrown, "once in the layout pass, once in the repaint");
        }
    }
}
