using KestuEngine;
using KestuEngine.UI;

namespace KestuTest
{
    // The pointer module's own steps: hover, the drag step, reading touches and the mouse.
    public class PointerModuleTests
    {
        public PointerModuleTests()
        {
            Heard.lines.Clear();
        }

        static ProbePointerModule Module()
        {
            var systemObject = new GameObject("EventSystem");
            systemObject.AddComponent<EventSystem>();
            return systemObject.AddComponent<ProbePointerModule>();
        }

        static GameObject Hovered(string name, Transform parent)
        {
            var gameObject = new GameObject(name);
            if (parent != null)
                gameObject.transform.parent = parent;
            gameObject.AddComponent<HoverRecorder>();
            return gameObject;
        }

        struct HoverRow
        {
            public GameObject target;
            public string[] heard;
            public string[] hovered;
        }

        static string[] Names(System.Collections.Generic.List<GameObject> objects)
        {
            var names = new string[objects.Count];
            for (int i = 0; i < names.Length; i++)
                names[i] = objects[i].name;
            return names;
        }

        // Parent holds A and B, B holds C. Exits go from the old target outwards and enters from
        // the new one, both stopping at the common ancestor.
        [Test]
        public void HoverExitsAndEntersBelowTheCommonAncestor()
        {
            ProbePointerModule module = Module();
            GameObject parent = Hovered("Parent", null);
            GameObject a = Hovered("A", parent.transform);
            GameObject b = Hovered("B", parent.transform);
            GameObject c = Hovered("C", b.transform);
            HoverRow[] rows =
            {
                new HoverRow {target = a, heard = new[] {"enter A", "enter Parent"}, hovered = new[] {"A", "Parent"}},
                new HoverRow {target = b, heard = new[] {"exit A", "enter B"}, hovered = new[] {"Parent", "B"}},
                new HoverRow {target = b, heard = new string[0], hovered = new[] {"Parent", "B"}},
                new HoverRow {target = c, heard = new[] {"enter C"}, hovered = new[] {"Parent", "B", "C"}},
                new HoverRow {target = b, heard = new[] {"exit C"}, hovered = new[] {"Parent", "B"}},
                new HoverRow {target = null, heard = new[] {"exit Parent", "exit B"}, hovered = new string[0]},
            };
            var args = new PointerEventArgs(module.GetComponent<EventSystem>());
            for (int i = 0; i < rows.Length; i++)
            {
                module.Hover(args, rows[i].target);
                Assert.AreEqual(rows[i].heard, Heard.Take(), "step " + i);
                Assert.AreEqual(rows[i].hovered, Names(args.hoveredObjects), "step " + i);
                Assert.AreSame(rows[i].target, args.enterTarget, "step " + i);
            }
        }

        struct DragRow
        {
            public string name;
            public Vector2 position;
            public Vector2 delta;
            public bool begins;
        }

        [Test]
        public void ADragBeginsAtTheThresholdOnAMovingFrame()
        {
            ProbePointerModule module = Module();
            Assert.AreEqual(10, module.GetComponent<EventSystem>().dragThresholdPixels);
            var dragged = new GameObject("Dragged");
            dragged.AddComponent<DragRecorder>();
            DragRow[] rows =
            {
                new DragRow {name = "9.9 pixels", position = new Vector2(109.9f, 100f), delta = new Vector2(1f, 0f)},
                new DragRow {name = "10 pixels without moving", position = new Vector2(100f, 110f)},
                new DragRow {name = "10 pixels, moving", position = new Vector2(106f, 108f), delta = new Vector2(0f, 1f), begins = true},
            };
            foreach (DragRow row in rows)
            {
                var args = new PointerEventArgs(module.GetComponent<EventSystem>())
                {
                    pressScreenPosition = new Vector2(100f, 100f), pointerPosition = row.position, positionDelta = row.delta,
                    dragTarget = dragged, pressTarget = dragged,
                };
                module.DragStep(args);
                Assert.AreEqual(row.begins ? new[] {"begin Dragged", "drag Dragged"} : new string[0], Heard.Take(), row.name);
                Assert.AreEqual(row.begins, args.isDragging, row.name);
            }
        }

        // A touch seen first as ended is new, so pressed as well as released; a cancelled one hits
        // nothing.
        [Test]
        public void ATouchFirstSeenEndedIsPressedAndReleased()
        {
            ProbePointerModule module = Module();
            PointerScene.Camera2D();
            GameObject box = PointerScene.Box("Box", 0f, 0f);
            bool pressed;
            bool released;
            PointerEventArgs args = module.Read(ScriptedSource.MakeTouch(4, PointerScene.ScreenOf(0f, 0f), 3), out pressed, out released);
            Assert.IsTrue(pressed && released);
            Assert.AreEqual(4, args.pointerIdentifier);
            Assert.AreSame(box, args.pointerCurrentRaycast.gameObject);
            Assert.AreEqual(Vector2.zero, args.positionDelta);

            args = module.Read(ScriptedSource.MakeTouch(4, PointerScene.ScreenOf(0.2f, 0f), 1), out pressed, out released);
            Assert.IsFalse(pressed || released);
            Assert.AreEqual(new Vector2(10f, 0f), args.positionDelta);
            args = module.Read(ScriptedSource.MakeTouch(4, PointerScene.ScreenOf(0.2f, 0f), 4), out pressed, out released);
            Assert.IsTrue(released);
            Assert.IsNull(args.pointerCurrentRaycast.gameObject, "cancelled");
        }

        // Only the left entry is reset each frame; the right and middle ones copy it and keep their
        // own press targets from frame to frame.
        [Test]
        public void TheRightAndMiddleEntriesKeepTheirPressAcrossFrames()
        {
            ProbePointerModule module = Module();
            ScriptedSource source = module.gameObject.AddComponent<ScriptedSource>();
            module.inputSourceOverride = source;
            PointerScene.Camera2D();
            GameObject box = PointerScene.Box("Box", 0f, 0f);
            source.mouse = PointerScene.ScreenOf(0f, 0f);
            source.mouseDown[1] = true;
            source.mouseUp[1] = true;
            MouseButtonStates record = module.Mouse();
            Assert.IsTrue(record.AnyPressedThisFrame() && record.AnyReleasedThisFrame());
            Assert.AreEqual(PressFrameState.NoChange, record.GetButtonFrame(PointerButton.Left).buttonState);
            Assert.AreEqual(PressFrameState.DownAndUp, record.GetButtonFrame(PointerButton.Right).buttonState);
            PointerEventArgs right = record.GetButtonFrame(PointerButton.Right).buttonArgs;
            Assert.AreSame(module.Entry(-2), right);
            Assert.AreEqual(PointerButton.Right, right.pointerButton);
            Assert.AreSame(box, right.pointerCurrentRaycast.gameObject);
            right.pressTarget = box;

            source.mouseDown[1] = false;
            source.mouseUp[1] = false;
            source.mouse = PointerScene.ScreenOf(0.4f, 0f);
            record = module.Mouse();
            Assert.IsFalse(record.AnyPressedThisFrame());
            Assert.AreEqual(new Vector2(20f, 0f), right.positionDelta);
            Assert.AreSame(box, right.pressTarget, "not reset");
            Assert.AreSame(module.Entry(-3), record.GetButtonFrame(PointerButton.Middle).buttonArgs);
        }
    }
}
