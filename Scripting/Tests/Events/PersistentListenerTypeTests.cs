using System;
using KestuEngine;
using KestuEngine.Events;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // An object-mode listener's parameter type: the stored name, its cleaning and its fallback.
    public class PersistentListenerTypeTests
    {
        public class ObjectTaker : MonoBehaviour
        {
            public string heard;
            public void TakeGameObject(GameObject value) { heard = value == null ? "null" : value.name; }
            public void TakeObject(Object value) { heard = value == null ? "null" : value.name; }
        }

        [TestCase("KestuEngine.AudioClip, KestuEngine.AudioModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null", "KestuEngine.AudioClip, KestuEngine")]
        [TestCase("KestuEngine.GameObject, KestuEngine.CoreModule, PublicKeyToken=null, Culture=neutral", "KestuEngine.GameObject, KestuEngine")]
        [TestCase("Game.Thing, Game, Version=1.2.3.4", "Game.Thing, Game")]
        [TestCase("KestuEngine.Object, KestuEngine.Module.Extra", "KestuEngine.Object, KestuEngine.Module.Extra")]
        [TestCase("KestuEngine.Object", "KestuEngine.Object")]
        [TestCase("", "")]
        public void CleaningDropsAssemblyDetailsAndNamesTheMainAssembly(string stored, string cleaned)
        {
            Assert.AreEqual(cleaned, ListenerArguments.CleanTypeName(stored));
        }

        [Test]
        public void ACleanedEngineNameResolvesThroughTheMainAssembly()
        {
            Type type = Type.GetType("KestuEngine.AudioClip, KestuEngine", false);
            Assert.IsNotNull(type);
            Assert.AreEqual("KestuEngine.AudioModule", type.Assembly.GetName().Name);
        }

        static string Heard(string typeName, string method, Object argument)
        {
            var gameObject = new GameObject("Taker");
            var taker = gameObject.AddComponent<ObjectTaker>();
            var listener = Stored.Listener(taker, method, ListenerMode.ObjectArgument, ListenerCallState.RuntimeOnly);
            Stored.Set(listener.arguments, "m_ObjectArgumentTypeName", typeName);
            Stored.Set(listener.arguments, "m_ObjectArgument", argument);
            var theEvent = new KestuEvent();
            Stored.Read(theEvent, listener);
            theEvent.Invoke();
            string heard = taker.heard;
            Object.DestroyImmediate(gameObject);
            return heard;
        }

        [Test]
        public void TheNamedTypeChoosesTheMethodAndAnUnknownNameFallsBackToObject()
        {
            var argument = new GameObject("Arg");
            Assert.AreEqual("Arg", Heard("KestuEngine.GameObject, KestuEngine", "TakeGameObject", argument));
            Assert.AreEqual("Arg", Heard("KestuEngine.GameObject", "TakeGameObject", argument), "a bare name is looked up in the core module");
            Assert.AreEqual("Arg", Heard("No.Such.Type, Nowhere", "TakeObject", argument));
            Assert.IsNull(Heard("No.Such.Type, Nowhere", "TakeGameObject", argument), "no method takes the fallback type");
            Object.DestroyImmediate(argument);
        }

        [Test]
        public void AnArgumentOfTheWrongTypeIsPassedAsNull()
        {
            var gameObject = new GameObject("Holder");
            Transform wrong = gameObject.transform;
            Assert.AreEqual("null", Heard("KestuEngine.GameObject, KestuEngine", "TakeGameObject", wrong));
            Object.DestroyImmediate(gameObject);
            Assert.AreEqual("null", Heard("KestuEngine.GameObject, KestuEngine", "TakeGameObject", wrong), "a destroyed one too");
        }
    }
}
