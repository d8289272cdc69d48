using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.Events;
using Object = KestuEngine.Object;

namespace KestuTest
{
    [Serializable]
    public class EventHolder
    {
        public KestuEvent onFire = new KestuEvent();
    }

    public class EventOwner : MonoBehaviour
    {
        public KestuEvent onFire = new KestuEvent();
    }

    // An event class of this assembly whose renamed field lies two classes up, in the core module.
    [Serializable]
    public class CountEvent : KestuEvent<int>
    {
    }

    [Serializable]
    public class CountHolder
    {
        public CountEvent onCount = new CountEvent();
    }

    // A renamed field in a generic base class, read through a class that closes it.
    [Serializable]
    public class RenamedBase<T>
    {
        [KestuEngine.Serialization.FormerlySerializedAs("oldCount")]
        public int count;
        public T extra;
    }

    [Serializable]
    public class RenamedInts : RenamedBase<int>
    {
    }

    // Events as script fields: the serializer fills the persistent listeners and the event binds
    // them after the read.
    public class EventSerialization
    {
        static List<PersistentListener> Listeners(KestuEventBase theEvent)
        {
            const BindingFlags Fields = BindingFlags.Instance | BindingFlags.NonPublic;
            object group = typeof(KestuEventBase).GetField("m_PersistentGroup", Fields).GetValue(theEvent);
            return (List<PersistentListener>)group.GetType().GetField("m_Entries", Fields).GetValue(group);
        }

        static string Reference(Object target)
        {
            return "{\"m_FileID\":" + Engine.InstanceIDOf(target) + ",\"m_PathID\":0}";
        }

        [Test]
        public void ListenersStoredUnderTheirFormerNamesReadAndRun()
        {
            var gameObject = new GameObject("Events");
            var target = gameObject.AddComponent<EventTarget>();
            string json = "{\"onFire\":{\"m_PersistentListeners\":{\"m_Listeners\":[" +
                "{\"instance\":" + Reference(target) + ",\"methodName\":\"Ping\",\"mode\":1,\"enabled\":2}," +
                "{\"instance\":" + Reference(target) + ",\"methodName\":\"TakeInt\",\"mode\":3,\"m_Enabled\":1," +
                "\"arguments\":{\"objectArgument\":{\"m_FileID\":0,\"m_PathID\":0},\"intArgument\":7}}," +
                "{\"instance\":" + Reference(target) + ",\"methodName\":\"Ping\",\"mode\":1,\"enabled\":0}," +
                "{\"instance\":" + Reference(target) + ",\"methodName\":\"Ping\",\"mode\":1,\"m_Enabled\":0}]}}}";
            EventHolder holder = JsonUtility.FromJson<EventHolder>(json);
            Assert.AreEqual(4, Listeners(holder.onFire).Count);
            holder.onFire.Invoke();
            Assert.AreEqual(new[] {"ping", "int 7"}, target.heard.ToArray());
            Object.DestroyImmediate(gameObject);
        }

        [Test]
        public void ADerivedEventOfAnotherAssemblyReadsItsBaseFieldUnderItsFormerName()
        {
            string json = "{\"onCount\":{\"m_PersistentListeners\":{\"m_Listeners\":[{\"methodName\":\"Ping\",\"mode\":1,\"m_Enabled\":1}]}}}";
            CountHolder holder = JsonUtility.FromJson<CountHolder>(json);
            Assert.AreEqual(1, Listeners(holder.onCount).Count);
        }

        [Test]
        public void AFieldOfAGenericBaseReadsUnderItsFormerName()
        {
            RenamedInts read = JsonUtility.FromJson<RenamedInts>("{\"oldCount\":5,\"extra\":6}");
            Assert.AreEqual(new[] {5, 6}, new[] {read.count, read.extra});
        }

        [Test]
        public void TheStoredArgumentTypeNameIsCleanedByTheRead()
        {
            string json = "{\"onFire\":{\"m_PersistentGroup\":{\"m_Entries\":[{\"m_MethodName\":\"TakeObject\",\"m_Mode\":2," +
                "\"m_Arguments\":{\"objectArgumentAssemblyTypeName\":" +
                "\"KestuEngine.AudioClip, KestuEngine.AudioModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null\"}}]}}}";
            EventHolder holder = JsonUtility.FromJson<EventHolder>(json);
            Assert.AreEqual("KestuEngine.AudioClip, KestuEngine", Listeners(holder.onFire)[0].arguments.objectArgumentTypeName);
        }

        [Test]
        public void AClonedEventCallsTheClonedTarget()
        {
            var gameObject = new GameObject("Events");
            var target = gameObject.AddComponent<EventTarget>();
            var owner = gameObject.AddComponent<EventOwner>();
            var listener = Stored.Listener(target, "TakeInt", ListenerMode.IntArgument, ListenerCallState.RuntimeOnly);
            Stored.Set(listener.arguments, "m_IntArgument", 5);
            Stored.Read(owner.onFire, Stored.Listener(target, "Ping", ListenerMode.NoArgument, ListenerCallState.RuntimeOnly), listener);
            EventOwner clone = Object.Instantiate(owner);
            clone.onFire.Invoke();
            Assert.AreEqual(new[] {"ping", "int 5"}, clone.GetComponent<EventTarget>().heard.ToArray());
            Assert.AreEqual(0, target.heard.Count);
            Object.DestroyImmediate(clone.gameObject);
            Object.DestroyImmediate(gameObject);
        }

        [Test]
        public void AWrittenEventReadsBackWithItsListeners()
        {
            var gameObject = new GameObject("Events");
            var target = gameObject.AddComponent<EventTarget>();
            var holder = new EventHolder();
            Stored.Read(holder.onFire, Stored.Listener(target, "Ping", ListenerMode.NoArgument, ListenerCallState.RuntimeOnly));
            EventHolder copy = JsonUtility.FromJson<EventHolder>(JsonUtility.ToJson(holder));
            copy.onFire.Invoke();
            Assert.AreEqual(new[] {"ping"}, target.heard.ToArray());
            Object.DestroyImmediate(gameObject);
        }
    }
}
