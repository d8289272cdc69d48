using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.Events;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A behaviour whose methods persistent listeners name.
    public class EventTargetBase : MonoBehaviour
    {
        public readonly List<string> heard = new List<string>();

        void HiddenInBase() { heard.Add("hidden"); }
    }

    public class EventTarget : EventTargetBase
    {
        public void Ping() { heard.Add("ping"); }
        public void TakeFloat(float value) { heard.Add("float " + value.ToString(System.Globalization.CultureInfo.InvariantCulture)); }
        public void TakeObject(object value) { heard.Add("object " + value); }
        public void TakeInt(int value) { heard.Add("int " + value); }
        public static void StaticPing() { }
        public void TakeTwo(string first, Object second) { heard.Add(first + " " + second.name); }
    }

    // Listeners stored as the serializer would leave them.
    static class Stored
    {
        const BindingFlags Fields = BindingFlags.Instance | BindingFlags.NonPublic;

        public static PersistentListener Listener(Object target, string method, ListenerMode mode, ListenerCallState state)
        {
            var listener = new PersistentListener();
            Set(listener, "m_Target", target);
            Set(listener, "m_MethodName", method);
            Set(listener, "m_Mode", mode);
            Set(listener, "m_CallState", state);
            return listener;
        }

        public static void Set(object owner, string field, object value)
        {
            owner.GetType().GetField(field, Fields).SetValue(owner, value);
        }

        public static void Read(KestuEventBase theEvent, params PersistentListener[] listeners)
        {
            var group = typeof(KestuEventBase).GetField("m_PersistentGroup", Fields).GetValue(theEvent);
            Set(group, "m_Entries", new List<PersistentListener>(listeners));
            ((ISerializationCallbackReceiver)theEvent).OnAfterDeserialize();
        }
    }

    // The parameterless event: runtime listeners changed during invocations, persistent
    // listeners bound by reflection.
    public class KestuEventTests
    {
        [Test]
        public void AListenerAddedDuringAnInvocationRunsFromTheNextOne()
        {
            var heard = new List<string>();
            var theEvent = new KestuEvent();
            EventAction late = () => heard.Add("late");
            theEvent.AddListener(() => { heard.Add("first"); if (heard.Count == 1) theEvent.AddListener(late); });
            theEvent.Invoke();
            Assert.AreEqual(new[] {"first"}, heard.ToArray());
            theEvent.Invoke();
            Assert.AreEqual(new[] {"first", "first", "late"}, heard.ToArray());
        }

        [Test]
        public void ARuntimeListenerRemovedDuringAnInvocationStillRunsInIt()
        {
            var target = new EventTargetHolder();
            var theEvent = new KestuEvent();
            theEvent.AddListener(() => target.Remove(theEvent));
            theEvent.AddListener(target.Hit);
            theEvent.Invoke();
            Assert.AreEqual(1, target.hits);
            theEvent.Invoke();
            Assert.AreEqual(1, target.hits);
        }

        [Test]
        public void ANestedInvocationRebuildsTheSharedListAndTheOuterOneContinuesByIndex()
        {
            var heard = new List<string>();
            var theEvent = new KestuEvent();
            bool nested = false;
            theEvent.AddListener(() =>
            {
                heard.Add("a");
                if (nested)
                    return;
                nested = true;
                theEvent.AddListener(() => heard.Add("c"));
                theEvent.Invoke();
            });
            theEvent.AddListener(() => heard.Add("b"));
            theEvent.Invoke();
            // The nested run sees a, b, c; the outer one then goes on at index 1 over the rebuilt list.
            Assert.AreEqual(new[] {"a", "a", "b", "c", "b", "c"}, heard.ToArray());
        }

        [Test]
        public void TheSameDelegateTwiceRunsTwiceAndOneRemovalTakesBoth()
        {
            var target = new EventTargetHolder();
            var theEvent = new KestuEvent();
            theEvent.AddListener(target.Hit);
            theEvent.AddListener(target.Hit);
            theEvent.Invoke();
            Assert.AreEqual(2, target.hits);
            target.Remove(theEvent);
            theEvent.Invoke();
            Assert.AreEqual(2, target.hits);
        }

        [Test]
        public void PersistentListenersRunFirstAndFollowTheirCallState()
        {
            var gameObject = new GameObject("Events");
            var target = gameObject.AddComponent<EventTarget>();
            var theEvent = new KestuEvent();
            theEvent.AddListener(() => target.heard.Add("runtime"));
            Stored.Read(theEvent,
                Stored.Listener(target, "Ping", ListenerMode.NoArgument, ListenerCallState.Off),
                Stored.Listener(target, "Ping", ListenerMode.NoArgument, ListenerCallState.EditorAndRuntime),
                Stored.Listener(target, "Ping", ListenerMode.EventSignature, ListenerCallState.RuntimeOnly),
                Stored.Listener(target, "", ListenerMode.NoArgument, ListenerCallState.RuntimeOnly),
                Stored.Listener(target, "Ping", (ListenerMode)7, ListenerCallState.RuntimeOnly));
            theEvent.Invoke();
            Assert.AreEqual(new[] {"ping", "ping", "runtime"}, target.heard.ToArray());
            Object.DestroyImmediate(gameObject);
            Assert.DoesNotThrow(() => theEvent.Invoke(), "a target destroyed after the build is skipped");
            Assert.AreEqual(new[] {"ping", "ping", "runtime", "runtime"}, target.heard.ToArray(), "silently, and the others still run");
            Assert.LogIsEmpty();
        }

        [Test]
        public void StaticMethodsAndObjectParametersInFloatModeGetNoCallButPrivateBaseMethodsDo()
        {
            var gameObject = new GameObject("Events");
            var target = gameObject.AddComponent<EventTarget>();
            var theEvent = new KestuEvent();
            Stored.Read(theEvent,
                Stored.Listener(target, "StaticPing", ListenerMode.NoArgument, ListenerCallState.RuntimeOnly),
                Stored.Listener(target, "TakeObject", ListenerMode.FloatArgument, ListenerCallState.RuntimeOnly),
                Stored.Listener(target, "HiddenInBase", ListenerMode.NoArgument, ListenerCallState.RuntimeOnly),
                Stored.Listener(target, "TakeFloat", ListenerMode.FloatArgument, ListenerCallState.RuntimeOnly));
            theEvent.Invoke();
            Assert.AreEqual(new[] {"hidden", "float 0"}, target.heard.ToArray());
            Object.DestroyImmediate(gameObject);
        }

        [Test]
        public void ANullStoredEntryRaisesAndTheNextInvocationBuildsAgain()
        {
            var gameObject = new GameObject("Events");
            var target = gameObject.AddComponent<EventTarget>();
            var theEvent = new KestuEvent();
            Stored.Read(theEvent, Stored.Listener(target, "Ping", ListenerMode.NoArgument, ListenerCallState.RuntimeOnly), null);
            Assert.Throws<NullReferenceException>(() => theEvent.Invoke());
            Assert.Throws<NullReferenceException>(() => theEvent.Invoke());
            Assert.AreEqual(0, target.heard.Count);
            Object.DestroyImmediate(gameObject);
        }

        [Test]
        public void AnEventWithNoListenersAllocatesNothingAfterTheFirstInvocation()
        {
            var theEvent = new KestuEvent();
            theEvent.Invoke();
            long before = Alloc.Count();
            for (int i = 0; i < 1000; i++)
                theEvent.Invoke();
            long allocated = Alloc.Count() - before;
            Assert.AreEqual(0L, allocated, "managed allocations");
        }

        [Test]
        public void TheTextNamesTheEventType()
        {
            Assert.AreEqual("KestuEngine.Events.KestuEvent KestuEngine.Events.KestuEvent", new KestuEvent().ToString());
        }
    }

    // A plain listener object whose one method the tests add and remove by target and method.
    sealed class EventTargetHolder
    {
        public int hits;

        public void Hit() { hits++; }

        public void Remove(KestuEventBase theEvent)
        {
            typeof(KestuEventBase).GetMethod("RemoveListener", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(theEvent, new object[] {this, typeof(EventTargetHolder).GetMethod("Hit")});
        }
    }
}
