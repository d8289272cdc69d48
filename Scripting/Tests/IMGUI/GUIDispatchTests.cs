using System;
using System.Reflection;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // OnGUI calls of real behaviours for input events queued as the platform layer queues them
    // and for a display's repaint: the two passes, the queue, display masks, Tab cycling, the
    // cursor lock, exceptions, order and the pass bracketing.
    public partial class GUIDispatch
    {
        const int MouseDown = (int)EventType.MouseDown;
        const int MouseMove = (int)EventType.MouseMove;
        const int KeyDown = (int)EventType.KeyDown;

        public GUIDispatch()
        {
            GuiHost.ClearQueue();
            GuiLog.Clear();
        }

        static T Add<T>(string name) where T : Component
        {
            return new GameObject(name, typeof(T)).GetComponent<T>();
        }

        static GuiProbe Probe(string tag)
        {
            GuiProbe probe = Add<GuiProbe>(tag);
            probe.label = tag;
            return probe;
        }

        [Test]
        public void AnInputEventIsALayoutPassThenItsOwnAndTheRepaintLikewise()
        {
            GuiProbe probe = Probe("p");
            GuiHost.QueueEvent(MouseDown, 10, 20, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"p:Layout", "p:MouseDown", "p:Layout", "p:Repaint"}, GuiLog.seen.ToArray());
            Assert.AreEqual(new Vector2(10, 20), probe.lastPosition);

            // Without automatic layout: one call per event, and no layout pass.
            probe.useGUILayout = false;
            GuiHost.ClearQueue();
            GuiLog.Clear();
            GuiHost.QueueEvent(MouseDown, 10, 20, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            GuiHost.Repaint(0);
            Assert.AreEqual(new[] {"p:MouseDown", "p:Repaint"}, GuiLog.seen.ToArray());
        }

        [Test]
        public void AnEventAControlUsedLeavesTheQueueTheOthersStayForPopEvent()
        {
            Add<PressTaker>("taker");
            GuiHost.QueueEvent(MouseDown, 5, 6, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new[] {"taken"}, GuiLog.seen.ToArray());
            Assert.AreEqual(0, GuiHost.QueuedEventCount());
            // The GUI used the mouse: the mouse-event sender sends nothing until its next run.
            PropertyInfo mouseUsed = typeof(Object).Assembly.GetType("KestuEngine.SendMouseEvents")
                .GetProperty("mouseUsed", BindingFlags.Static | BindingFlags.NonPublic);
            Assert.IsTrue((bool)mouseUsed.GetValue(null, null));

            Object.DestroyImmediate(GameObject.Find("taker"));
            GuiHost.QueueEvent(MouseDown, 7, 8, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(1, GuiHost.QueuedEventCount());
            var e = new Event();
            Assert.IsTrue(Event.PopEvent(e));
            Assert.AreEqual(EventType.MouseDown, e.rawType);
            Assert.AreEqual(new Vector2(7, 8), e.mousePosition);
            Assert.IsFalse(Event.PopEvent(e));
            Assert.AreEqual(EventType.MouseDown, e.rawType, "an empty queue leaves the event as it was");
            Assert.AreEqual(new Vector2(7, 8), e.mousePosition);
            Assert.Throws<ArgumentNullException>(() => Event.PopEvent(null));
        }

        [Test]
        public void MouseMovesAreNeverDispatched()
        {
            Probe("p");
            GuiHost.QueueEvent(MouseMove, 1, 1, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new string[0], GuiLog.seen.ToArray());
            Assert.AreEqual(1, GuiHost.QueuedEventCount());
        }

        [Test]
        public void BehavioursSeeTheDisplaysOfTheirTarget()
        {
            Probe("first");
            Add<SecondDisplayProbe>("second");
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 0);
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 1);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new[] {"first:Layout", "first:MouseDown", "second:Layout", "second:MouseDown"}, GuiLog.seen.ToArray());
            Assert.AreEqual(2, GUITargetAttribute.GetGUITargetAttrValue(typeof(SecondDisplayProbe), "OnGUI"));
            Assert.AreEqual(-1, GUITargetAttribute.GetGUITargetAttrValue(typeof(GuiProbe), "OnGUI"));
            Assert.AreEqual(-1, GUITargetAttribute.GetGUITargetAttrValue(typeof(GuiProbe), "Missing"));
        }

        [Test]
        public void AnEventForADisplayOutsideTheEightIsNotDispatched()
        {
            Probe("p");
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 9);
            GuiHost.SendQueuedEvents();
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, -1);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new string[0], GuiLog.seen.ToArray());
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length, "reported once");
            Assert.AreEqual("A GUI event names display 9; only displays 0 to 7 take GUI events.", entries[0].message);
        }

        [Test]
        public void TabAndShiftTabCycleTheKeyboardFocusAndAnUnusedPressClearsIt()
        {
            FocusPair pair = Add<FocusPair>("pair");
            Action<int, int> key = (character, modifiers) =>
            {
                GuiHost.QueueEvent(KeyDown, 0, 0, character, modifiers, 0);
                GuiHost.SendQueuedEvents();
                GuiHost.ClearQueue();
            };
            key(9, 0);
            Assert.AreEqual(pair.first, GUIUtility.keyboardControl);
            key(9, 0);
            Assert.AreEqual(pair.second, GUIUtility.keyboardControl);
            key(9, 1);
            Assert.AreEqual(pair.first, GUIUtility.keyboardControl, "Shift+Tab goes back");
            key(25, 0);
            Assert.AreEqual(pair.second, GUIUtility.keyboardControl, "character 25 is a Tab");
            key(9, 0);
            Assert.AreEqual(pair.first, GUIUtility.keyboardControl, "wraps");

            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(0, GUIUtility.keyboardControl);
        }

        [Test]
        public void ALockedCursorPutsEveryEventFarOutside()
        {
            GuiProbe probe = Probe("p");
            GuiHost.SetCursorLock(1);
            try
            {
                GuiHost.QueueEvent(MouseDown, 10, 20, 0, 0, 0);
                GuiHost.SendQueuedEvents();
                Assert.AreEqual(new Vector2(-10000, -10000), probe.lastPosition);
            }
            finally
            {
                GuiHost.SetCursorLock(0);
            }
        }

        [Test]
        public void AThrowingOnGUIIsLoggedAgainstItsBehaviourAndTheNextStillRuns()
        {
            ClipThrower thrower = Add<ClipThrower>("thrower");
            GuiProbe probe = Probe("p");
            Log.Drain();
            GuiHost.QueueEvent(MouseDown, 110, 120, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new[] {"p:Layout", "p:MouseDown"}, GuiLog.seen.ToArray());
            Assert.AreEqual(new Vector2(110, 120), probe.lastPosition, "the next behaviour starts from the untranslated pointer");
            int thrown = 0;
            foreach (LogEntry entry in Log.Drain())
            {
                if (entry.message.Contains("thrown in OnGUI"))
                {
                    ++thrown;
                    Assert.AreEqual(Engine.InstanceIDOf(thrower), entry.instanceID);
                }
            }
            Assert.AreEqual(2, thrown, "the layout pass and the event pass");
            Assert.AreEqual(0, GuiHost.ClipCount());
            Assert.AreEqual(0, GUIUtility.guiDepth);
        }

        [Test]
        public void TheExitRequestEndsThePassQuietlyEvenWrappedByReflection()
        {
            Add<ReflectedExit>("exit");
            Log.Drain();
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new[] {"exit:Layout", "exit:MouseDown"}, GuiLog.seen.ToArray());
            Assert.LogIsEmpty();
            Assert.AreEqual(0, GUIUtility.guiDepth);
            Assert.IsTrue(GUIUtility.EndGUIFromException(new TargetInvocationException(new TargetInvocationException(new ExitGUIException()))));
            Assert.IsFalse(GUIUtility.EndGUIFromException(new TargetInvocationException(new InvalidOperationException())));
            Assert.IsFalse(GUIUtility.EndGUIFromException(new TargetInvocationException(null)));
        }

        [Test]
        public void EqualDepthsKeepRegistrationOrderAndADestroyedBehaviourIsSkipped()
        {
            GuiProbe a = Probe("a");
            GuiProbe b = Probe("b");
            Probe("c");
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            GuiHost.Repaint(0);
            // The repaint walks from the top (the first to get events) down, so it draws it last.
            Assert.AreEqual(new[] {"a:Layout", "b:Layout", "c:Layout", "a:MouseDown", "b:MouseDown", "c:MouseDown",
                "a:Layout", "b:Layout", "c:Layout", "c:Repaint", "b:Repaint", "a:Repaint"}, GuiLog.seen.ToArray());

            GuiHost.ClearQueue();
            GuiLog.Clear();
            a.victim = b.gameObject;
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new[] {"a:Layout", "b:Layout", "c:Layout", "a:MouseDown", "c:MouseDown"}, GuiLog.seen.ToArray());
        }

        [Test]
        public void ABehaviourThatDestroysItselfInOnGUIFinishesTheCall()
        {
            Add<SelfDestroyer>("self");
            Probe("p");
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            GuiHost.ClearQueue();
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new[] {"p:Layout", "destroyed itself", "p:MouseDown", "p:Layout", "p:MouseDown"},
                GuiLog.seen.ToArray());
            Assert.AreEqual(0, GUIUtility.guiDepth);
        }

        [Test]
        public void ControlIDsOutsideOnGUIAreFreshButGUICallsRequireIt()
        {
            UpdateAsker asker = Add<UpdateAsker>("asker");
            int next = GuiHost.NextControlID();
            Engine.StepFrames(1);
            Assert.AreEqual(0, asker.depth);
            Assert.AreEqual(next, asker.id);
            Assert.AreEqual(next + 1, GuiHost.NextControlID());
            Assert.IsNotNull(asker.required);
            Assert.AreEqual(typeof(ArgumentException), asker.required.GetType());
        }

        [Test]
        public void ChangedAndHotControlTellTheManagedHooksOfChangesOnly()
        {
            int changes = 0, takes = 0, removes = 0;
            GUIUtility.guiChanged = () => ++changes;
            GUIUtility.takeCapture = () => ++takes;
            GUIUtility.releaseCapture = () => ++removes;
            try
            {
                GUI.changed = false;
                changes = 0;
                GUI.changed = true;
                GUI.changed = true;
                Assert.IsTrue(GUI.changed);
                GUI.changed = false;
                Assert.AreEqual(2, changes);

                GUIUtility.hotControl = 5;
                Assert.AreEqual(5, GUIUtility.hotControl);
                GUIUtility.hotControl = 0;
                Assert.AreEqual(1, takes);
                Assert.AreEqual(1, removes);
            }
            finally
            {
                GUIUtility.guiChanged = null;
                GUIUtility.takeCapture = null;
                GUIUtility.releaseCapture = null;
            }
        }
    }
}
