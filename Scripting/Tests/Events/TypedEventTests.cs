using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.Events;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The one-argument event: typed calls, the shared argument array and fixed-argument calls.
    public class TypedEventTests
    {
        static EventTarget NewTarget()
        {
            return new GameObject("Typed").AddComponent<EventTarget>();
        }

        static PersistentListener WithArgument(PersistentListener listener, string field, object value)
        {
            Stored.Set(listener.arguments, field, value);
            return listener;
        }

        [Test]
        public void FixedArgumentsWinOnTheTypedPathAndTheArrayPath()
        {
            EventTarget target = NewTarget();
            var theEvent = new KestuEvent<float>();
            Stored.Read(theEvent,
                WithArgument(Stored.Listener(target, "TakeFloat", ListenerMode.FloatArgument, ListenerCallState.RuntimeOnly), "m_FloatArgument", 0.5f),
                WithArgument(Stored.Listener(target, "TakeInt", ListenerMode.IntArgument, ListenerCallState.RuntimeOnly), "m_IntArgument", 3),
                Stored.Listener(target, "TakeFloat", ListenerMode.EventSignature, ListenerCallState.RuntimeOnly),
                Stored.Listener(target, "Ping", ListenerMode.NoArgument, ListenerCallState.RuntimeOnly));
            theEvent.Invoke(2f);
            Assert.AreEqual(new[] {"float 0.5", "int 3", "float 2", "ping"}, target.heard.ToArray());
            Object.DestroyImmediate(target.gameObject);
        }

        [Test]
        public void TheArgumentArrayKeepsTheLastArgument()
        {
            EventTarget target = NewTarget();
            var theEvent = new KestuEvent<float>();
            Stored.Read(theEvent, WithArgument(Stored.Listener(target, "TakeInt", ListenerMode.IntArgument, ListenerCallState.RuntimeOnly), "m_IntArgument", 3));
            theEvent.Invoke(7f);
            var array = (object[])typeof(KestuEvent<float>).GetField("m_ArgumentArray", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(theEvent);
            Assert.AreEqual(7f, array[0]);
            Object.DestroyImmediate(target.gameObject);
        }

        [Test]
        public void AnArrayInvocationChecksTheArgumentEvenForADestroyedTarget()
        {
            EventTarget target = NewTarget();
            var call = new EventCall<float>(target, typeof(EventTarget).GetMethod("TakeFloat"));
            Object.DestroyImmediate(target.gameObject);
            Assert.Throws<ArgumentException>(() => call.Invoke(new object[] {1}));
            Assert.Throws<ArgumentException>(() => call.Invoke(new object[0]));
            Assert.DoesNotThrow(() => call.Invoke(new object[] {1f}));
        }

        [Test]
        public void RemovalNeedsADelegateAndTakesEveryMatch()
        {
            var heard = new List<int>();
            var theEvent = new KestuEvent<int>();
            EventAction<int> listener = heard.Add;
            theEvent.AddListener(listener);
            theEvent.AddListener(listener);
            theEvent.Invoke(1);
            theEvent.RemoveListener(listener);
            theEvent.Invoke(2);
            Assert.AreEqual(new[] {1, 1}, heard.ToArray());
            Assert.Throws<NullReferenceException>(() => theEvent.RemoveListener(null));
        }
    
        [Test]
        public void AWiderEventBindsItsOwnSignatureAndChecksEveryArrayElement()
        {
            EventTarget target = NewTarget();
            var theEvent = new KestuEvent<string, Object>();
            Stored.Read(theEvent, Stored.Listener(target, "TakeTwo", ListenerMode.EventSignature, ListenerCallState.RuntimeOnly));
            var calls = (List<EventCallBase>)typeof(KestuEventBase).GetMethod("GetCallsForInvoke", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(theEvent, null);
            Assert.AreEqual(1, calls.Count);
            calls[0].Invoke(new object[] {"with", target.gameObject});
            Assert.AreEqual(new[] {"with Typed"}, target.heard.ToArray());
            Assert.Throws<ArgumentException>(() => calls[0].Invoke(new object[] {"with", 1}));
            Assert.Throws<ArgumentException>(() => calls[0].Invoke(new object[] {"with"}));
            Assert.Throws<NullReferenceException>(() => calls[0].Invoke(null));
            Object.DestroyImmediate(target.gameObject);
        }
    }
}
