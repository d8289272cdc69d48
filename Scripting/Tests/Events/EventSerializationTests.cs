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

        [Test]
        public void TheStoredArgumentTypeNameIsCleanedByTheRead()
        {
            string json = "{\"onFire\":{\"m_PersistentGroup\":{\"m_Entries\":[{\"m_MethodName\":\"TakeObject\",\"m_Mode\":2," +
                "\"m_Arguments\":{\"m_ObjectArgumentTypeName\":" +
                "\"KestuEngine.AudioClip, KestuEngine.AudioModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null\"}}]}}}";
            EventHolder holder = JsonUtility.FromJson<EventHolder>(json);
            Assert.AreEqual("KestuEngine.AudioClip, KestuEngine", Listeners(holder.onFire)[0].arguments.objectArgumentTypeName);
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
