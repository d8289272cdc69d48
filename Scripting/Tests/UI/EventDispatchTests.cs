using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;

namespace KestuTest
{
    // Records which trigger callbacks ran; one may remove entries of its trigger.
    public class TriggerListener : MonoBehaviour
    {
        public EventTrigger removesFrom;

        public void Note(string what)
        {
            Heard.lines.Add(what);
        }

        public void RemoveAll(UIEventArgs args)
        {
            Heard.lines.Add("remove");
            removesFrom.triggers.Clear();
        }
    }

    // Sending the UI's event kinds to the receivers of an object or of its nearest ancestor that
    // has any, and event triggers.
    public class EventDispatchTests
    {
        public EventDispatchTests()
        {
            Heard.lines.Clear();
        }

        static PointerEventArgs Pointer()
        {
            return new PointerEventArgs(new GameObject("EventSystem").AddComponent<EventSystem>());
        }

        // leaf <- parent <- grandparent.
        static GameObject[] Chain()
        {
            return GenericAccessorTests.Chain();
        }

        [Test]
        public void AFailingReceiverIsLoggedWithItsContextAndTheNextStillRuns()
        {
            var target = new GameObject("Target");
            ThrowingPressReceiver thrower = target.AddComponent<ThrowingPressReceiver>();
            target.AddComponent<PressReceiverRecorder>();
            Log.Drain();
            Assert.IsTrue(ExecuteEvents.Execute(target, Pointer(), ExecuteEvents.PointerPress));
            Assert.AreEqual(new[] {"press Target"}, Heard.Take());
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(1, log.Length);
            Assert.IsTrue(log[0].message.Contains("the press went wrong"), log[0].message);
            Assert.AreEqual(Engine.InstanceIDOf(thrower), log[0].instanceID, "the receiver is the context");
        }

        // The argument check fails for each receiver: each is logged, and they still count.
        [Test]
        public void APlainArgumentForAPointerKindFailsEveryReceiver()
        {
            var target = new GameObject("Target");
            target.AddComponent<PressReceiverRecorder>();
            target.AddComponent<PressReceiverRecorder>();
            Log.Drain();
            EventSystem system = new GameObject("EventSystem").AddComponent<EventSystem>();
            Assert.IsTrue(ExecuteEvents.Execute(target, new UIEventArgs(system), ExecuteEvents.PointerPress));
            Assert.AreEqual(0, Heard.lines.Count);
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(2, log.Length);
            Assert.IsTrue(log[0].message.Contains("The event was given data of type KestuEngine.UI.UIEventArgs; it needs KestuEngine.UI.PointerEventArgs."),
                log[0].message);
            Assert.IsTrue(ExecuteEvents.Execute(target, null, ExecuteEvents.PointerPress), "no argument at all");
            Assert.IsTrue(Log.Drain()[0].message.Contains("NullReferenceException"));
        }

        [Test]
        public void AnUpwardSendStopsAtTheFirstAncestorWithReceivers()
        {
            GameObject[] chain = Chain();
            chain[1].AddComponent<PressReceiverRecorder>();
            chain[2].AddComponent<PressReceiverRecorder>();
            Assert.AreSame(chain[1], ExecuteEvents.ExecuteHierarchy(chain[0], Pointer(), ExecuteEvents.PointerPress));
            Assert.AreEqual(new[] {"press parent"}, Heard.Take());
            Assert.AreSame(chain[1], ExecuteEvents.GetEventHandler<PointerPressReceiver>(chain[0]));
            Assert.IsNull(ExecuteEvents.GetEventHandler<SubmitReceiver>(chain[0]));
        }

        [Test]
        public void FindingAReceiverSkipsAnAncestorWhoseOnlyReceiverIsDisabled()
        {
            GameObject[] chain = Chain();
            chain[1].AddComponent<PressReceiverRecorder>().enabled = false;
            chain[1].AddComponent<NotAReceiver>();
            chain[2].AddComponent<PressReceiverRecorder>();
            Assert.AreSame(chain[2], ExecuteEvents.GetEventHandler<PointerPressReceiver>(chain[0]));
            Assert.IsFalse(ExecuteEvents.CanHandleEvent<PointerPressReceiver>(chain[1]));
            Assert.AreEqual(0, Heard.lines.Count, "finding sends nothing");
        }

        [Test]
        public void NothingIsSentToNoObjectOrToAnInactiveOne()
        {
            var target = new GameObject("Target");
            target.AddComponent<PressReceiverRecorder>();
            target.SetActive(false);
            Assert.IsFalse(ExecuteEvents.Execute(target, Pointer(), ExecuteEvents.PointerPress));
            Assert.IsFalse(ExecuteEvents.Execute(null, Pointer(), ExecuteEvents.PointerPress));
            Assert.IsNull(ExecuteEvents.ExecuteHierarchy(target, Pointer(), ExecuteEvents.PointerPress));
            Assert.AreEqual(0, Heard.lines.Count);
        }

        // Every kind reaches its receiver interface: an event trigger receives them all and runs
        // the entries of the kind's number.
        [Test]
        public void EachKindRunsTheTriggerEntriesOfItsNumber()
        {
            EventSystem system = new GameObject("EventSystem").AddComponent<EventSystem>();
            var target = new GameObject("Trigger");
            EventTrigger trigger = target.AddComponent<EventTrigger>();
            TriggerListener listener = target.AddComponent<TriggerListener>();
            for (int kind = 0; kind <= 16; kind++)
            {
                var entry = new EventTriggerEntry {kind = (ReceiverKind)kind};
                string name = ((ReceiverKind)kind).ToString();
                entry.callbacks.AddListener(args => listener.Note(name));
                trigger.triggers.Add(entry);
            }
            var pointer = new PointerEventArgs(system);
            var move = new MoveEventArgs(system);
            var plain = new UIEventArgs(system);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.PointerEnter);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.PointerExit);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.PointerPress);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.PointerRelease);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.PointerClick);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.DragPrepare);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.DragBegin);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.Drag);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.DragEnd);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.Drop);
            ExecuteEvents.Execute(target, pointer, ExecuteEvents.Scroll);
            ExecuteEvents.Execute(target, plain, ExecuteEvents.SelectionTick);
            ExecuteEvents.Execute(target, plain, ExecuteEvents.Select);
            ExecuteEvents.Execute(target, plain, ExecuteEvents.Deselect);
            ExecuteEvents.Execute(target, move, ExecuteEvents.Move);
            ExecuteEvents.Execute(target, plain, ExecuteEvents.Submit);
            ExecuteEvents.Execute(target, plain, ExecuteEvents.Cancel);
            Assert.AreEqual(new[] {"PointerEnter", "PointerExit", "PointerPress", "PointerRelease", "PointerClick", "DragPrepare", "DragBegin", "Drag",
                "DragEnd", "Drop", "Scroll", "SelectionTick", "Select", "Deselect", "Move", "Submit", "Cancel"}, Heard.Take());
            Assert.LogIsEmpty();
        }

        // Entries of one kind run in list order; one without callbacks is skipped; a new entry
        // answers clicks.
        [Test]
        public void ATriggerRunsItsEntriesOfAKindInListOrder()
        {
            var target = new GameObject("Trigger");
            EventTrigger trigger = target.AddComponent<EventTrigger>();
            TriggerListener listener = target.AddComponent<TriggerListener>();
            var first = new EventTriggerEntry();
            Assert.AreEqual(ReceiverKind.PointerClick, first.kind);
            first.callbacks.AddListener(args => listener.Note("first"));
            var empty = new EventTriggerEntry {callbacks = null};
            var second = new EventTriggerEntry();
            second.callbacks.AddListener(args => listener.Note("second"));
            var other = new EventTriggerEntry {kind = ReceiverKind.Submit};
            other.callbacks.AddListener(args => listener.Note("submit"));
            trigger.triggers = new List<EventTriggerEntry> {first, empty, other, second};
            Assert.IsTrue(ExecuteEvents.Execute(target, Pointer(), ExecuteEvents.PointerClick));
            Assert.AreEqual(new[] {"first", "second"}, Heard.Take());
            Assert.LogIsEmpty();
        }

        // A callback that empties its trigger ends the walk there, without an error.
        [Test]
        public void ACallbackMayRemoveTheEntriesOfItsTrigger()
        {
            var target = new GameObject("Trigger");
            EventTrigger trigger = target.AddComponent<EventTrigger>();
            TriggerListener listener = target.AddComponent<TriggerListener>();
            listener.removesFrom = trigger;
            for (int i = 0; i < 3; i++)
            {
                var entry = new EventTriggerEntry();
                if (i == 0)
                    entry.callbacks.AddListener(listener.RemoveAll);
                else
                    entry.callbacks.AddListener(args => listener.Note("later"));
                trigger.triggers.Add(entry);
            }
            ExecuteEvents.Execute(target, Pointer(), ExecuteEvents.PointerClick);
            Assert.AreEqual(new[] {"remove"}, Heard.Take());
            Assert.LogIsEmpty();
        }

        [Test]
        public void InTheSteadyStateAPointerSendAllocatesNothing()
        {
            GameObject[] chain = Chain();
            chain[1].AddComponent<CountingPressReceiver>();
            chain[1].AddComponent<NotAReceiver>();
            PointerEventArgs args = Pointer();
            long allocated = 0;
            for (int round = 0; round < 2; round++)
            {
                CountingPressReceiver.count = 0;
                long before = Alloc.Count();
                for (int i = 0; i < 100; i++)
                {
                    ExecuteEvents.Execute(chain[1], args, ExecuteEvents.PointerPress);
                    ExecuteEvents.ExecuteHierarchy(chain[0], args, ExecuteEvents.PointerPress);
                }
                allocated = Alloc.Count() - before;
            }
            Assert.AreEqual(0L, allocated, "managed allocations of the second round");
            Assert.AreEqual(200, CountingPressReceiver.count);
        }
    }
}
