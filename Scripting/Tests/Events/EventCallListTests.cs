using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.Events;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A behaviour that counts the listener calls it receives.
    public class EventListener : MonoBehaviour
    {
        public int calls;
        public void Hit() { calls++; }
    }

    // The call list and the parameterless call beneath every event.
    public class EventCallListTests
    {
        sealed class Counter
        {
            public int calls;
            public void Hit() { calls++; }
        }

        static MethodInfo HitMethod
        {
            get { return typeof(Counter).GetMethod("Hit"); }
        }

        [Test]
        public void TheExecutionListIsOneListRefilledOnlyAfterAChange()
        {
            var list = new EventCallList();
            List<EventCallBase> executing = list.GetExecutionList();
            var persistent = new EventCall(() => { });
            var runtime = new EventCall(() => { });
            list.AddRuntimeCall(runtime);
            list.AddPersistentCall(persistent);
            Assert.AreEqual(0, executing.Count, "a change leaves the handed-out list alone");
            Assert.AreSame(executing, list.GetExecutionList());
            Assert.AreEqual(new EventCallBase[] {persistent, runtime}, executing.ToArray(), "persistent calls come first");
            list.ClearPersistentCalls();
            Assert.AreEqual(2, executing.Count);
            Assert.AreEqual(new EventCallBase[] {runtime}, list.GetExecutionList().ToArray());
        }

        [Test]
        public void RemovalTakesEveryDuplicateAndAlwaysMarksARebuild()
        {
            var counter = new Counter();
            var list = new EventCallList();
            list.AddRuntimeCall(new EventCall(counter.Hit));
            list.AddRuntimeCall(new EventCall(counter.Hit));
            List<EventCallBase> executing = list.GetExecutionList();
            Assert.AreEqual(2, executing.Count);
            list.RemoveRuntimeCalls(new Counter(), HitMethod);
            Assert.AreEqual(2, executing.Count, "nothing matched another target");
            list.RemoveRuntimeCalls(counter, HitMethod);
            Assert.AreEqual(2, executing.Count, "removal leaves the handed-out list alone");
            Assert.AreEqual(0, list.GetExecutionList().Count);

            // A removal that matched nothing still refills the list from the current calls.
            var kept = new EventCall(counter.Hit);
            list.AddRuntimeCall(kept);
            list.GetExecutionList();
            executing.Clear();
            list.RemoveRuntimeCalls(null, HitMethod);
            Assert.AreEqual(new EventCallBase[] {kept}, list.GetExecutionList().ToArray());
        }

        [Test]
        public void ACallChecksItsTargetBeforeItsMethod()
        {
            Assert.AreEqual("target", Assert.Throws<ArgumentNullException>(() => new EventCall(null, null)).ParamName);
            var target = new GameObject("EventTarget");
            Assert.AreEqual("function", Assert.Throws<ArgumentNullException>(() => new EventCall(target, null)).ParamName);
            Assert.Throws<ArgumentException>(() => new EventCall(target, HitMethod));
            Object.DestroyImmediate(target);
        }

        [Test]
        public void ACallOnADestroyedEngineObjectIsSkippedAndANullDelegateRaises()
        {
            var gameObject = new GameObject("EventTarget");
            EventListener listener = gameObject.AddComponent<EventListener>();
            var call = new EventCall(listener, typeof(EventListener).GetMethod("Hit"));
            call.Invoke();
            Assert.AreEqual(1, listener.calls);
            Object.DestroyImmediate(gameObject);
            Assert.DoesNotThrow(() => call.Invoke());
            Assert.AreEqual(1, listener.calls);
            Assert.Throws<NullReferenceException>(() => new EventCall((EventAction)null).Invoke());
        }

        static int s_StaticCalls;

        static void StaticHit()
        {
            s_StaticCalls++;
        }

        [Test]
        public void AStaticDelegateAndAPlainObjectAlwaysRun()
        {
            s_StaticCalls = 0;
            new EventCall(StaticHit).Invoke();
            Assert.AreEqual(1, s_StaticCalls);
            var counter = new Counter();
            var call = new EventCall(counter.Hit);
            call.Invoke(new object[] {1, 2});
            call.Invoke();
            Assert.AreEqual(2, counter.calls);
            Assert.IsTrue(call.Matches(counter, HitMethod));
            Assert.IsFalse(call.Matches(new Counter(), HitMethod));
        }
    }
}
