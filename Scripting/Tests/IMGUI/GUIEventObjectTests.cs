using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using KestuEngine;

namespace KestuTest
{
    // The event objects scripts hold, the per-control state store and the clipboard text.
    public partial class GUIDispatch
    {
        static Event Popped(int type, int character, int modifiers)
        {
            GuiHost.QueueEvent(type, 3, 4, character, modifiers, 0);
            var e = new Event();
            Assert.IsTrue(Event.PopEvent(e));
            return e;
        }

        [Test]
        public void KeyEventsDifferingOnlyInCapsLockAreEqual()
        {
            Event shifted = Popped(KeyDown, 'a', (int)EventModifiers.Shift);
            Event capsShifted = Popped(KeyDown, 'a', (int)(EventModifiers.Shift | EventModifiers.CapsLock));
            Event control = Popped(KeyDown, 'a', (int)EventModifiers.Control);
            Assert.IsTrue(shifted.isKey);
            Assert.AreEqual('a', shifted.character);
            Assert.IsTrue(shifted.Equals(capsShifted));
            Assert.IsFalse(shifted.Equals(control));
            Assert.IsFalse(shifted.Equals(null));
            Assert.AreEqual((int)EventModifiers.Shift, shifted.GetHashCode(), "key code 0 times 37, or the modifiers");

            Event press = Popped(MouseDown, 0, 0);
            Assert.AreEqual(EventType.MouseDown, press.rawType);
            Assert.AreEqual("", press.commandName);
        }

        [Test]
        public void UsingARepaintWarnsOnceAndStillUsesIt()
        {
            Event repaint = Popped((int)EventType.Repaint, 0, 0);
            Log.Drain();
            repaint.Use();
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("Event.Use() should not be called for events of type Repaint", entries[0].message);
            Assert.AreEqual(EventType.Used, repaint.rawType);
            Popped(MouseDown, 0, 0).Use();
            Assert.LogIsEmpty();
        }

        [Test]
        public void StateObjectsAreKeptPerControlAndType()
        {
            object a = GUIUtility.StateForControl(typeof(StateA), 7);
            Assert.AreSame(a, GUIUtility.StateForControl(typeof(StateA), 7));
            object b = GUIUtility.StateForControl(typeof(StateB), 7);
            Assert.AreEqual(typeof(StateB), b.GetType());
            Assert.AreNotSame(a, GUIUtility.StateForControl(typeof(StateA), 7), "the other type replaced it");
        }

        [Test]
        public void TheCopyBufferIsTheGeneralPasteboardsText()
        {
            GUIUtility.systemCopyBuffer = "\u00e9\u20ac";
            Assert.AreEqual("\u00e9\u20ac", GuiHost.PasteboardString());
            Assert.AreEqual("\u00e9\u20ac", GUIUtility.systemCopyBuffer);
            GUIUtility.systemCopyBuffer = null;
            Assert.AreEqual("", GUIUtility.systemCopyBuffer);
        }
    

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void BindAScriptEventAsCurrentAndDropIt()
        {
            var e = new Event();
            typeof(Event).GetMethod("Internal_SetNativeEvent", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(e, null);
        }

        [Test]
        public void AFinalizedEventThatWasCurrentLeavesTheStateAnEventOfItsOwn()
        {
            BindAScriptEventAsCurrentAndDropIt();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            // The finalizer's release runs on the main thread, in the next frame.
            Engine.StepFrames(1);
            GUIClip.Push(new Rect(0, 0, 10, 10), Vector2.zero, Vector2.zero, false);
            Assert.AreEqual(1, GuiHost.ClipCount());
            GUIClip.Pop();
            Probe("p");
            GuiHost.QueueEvent(MouseDown, 1, 1, 0, 0, 0);
            GuiHost.SendQueuedEvents();
            Assert.AreEqual(new[] {"p:Layout", "p:MouseDown"}, GuiLog.seen.ToArray());
        }
    }
}
