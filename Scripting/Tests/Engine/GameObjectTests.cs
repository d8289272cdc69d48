using System;
using KestuEngine;
using KestuEngine.SceneManagement;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Counts the messages it receives; the counts are per class, reset by each test.
    public class Receiver : MonoBehaviour
    {
        public static int pings;
        public static object lastValue;

        void Ping(object value)
        {
            pings++;
            lastValue = value;
        }
    }

    // Game objects, components and behaviours as scripts reach them.
    public class GameObjectTests
    {
        public GameObjectTests()
        {
            Receiver.pings = 0;
            Receiver.lastValue = null;
        }

        [Test]
        public void NewGameObjectsAreNamedAndHaveATransform()
        {
            var unnamed = new GameObject();
            Assert.AreEqual("New Game Object", unnamed.name);
            Assert.IsTrue(unnamed.transform != null);
            Assert.AreEqual("", new GameObject("").name);
            var named = new GameObject("Named", typeof(Receiver));
            Assert.IsTrue(named.GetComponent<Receiver>() != null);
            Assert.IsTrue(named.activeSelf && named.activeInHierarchy);
        }

        [Test]
        public void AComponentAndItsGameObjectShareOneTransformWrapper()
        {
            var gameObject = new GameObject("Shared");
            Receiver component = gameObject.AddComponent<Receiver>();
            Assert.AreSame(component.transform, component.gameObject.transform);
            Assert.AreSame(gameObject, component.gameObject);
            Assert.AreSame(component.gameObject, component.gameObject);
            Assert.AreSame(gameObject.transform, gameObject.transform.transform);
        }

        [Test]
        public void NullComponentTypesLeaveTheGameObjectBehind()
        {
            Assert.Throws<NullReferenceException>(() => new GameObject("Gx", null));
            GameObject left = GameObject.Find("Gx");
            Assert.IsTrue(left != null);
            Assert.AreEqual(1, left.GetComponents<Component>().Length);
        }

        [Test]
        public void ActivationFollowsTheHierarchy()
        {
            var parent = new GameObject("Parent");
            var child = new GameObject("Child");
            child.transform.parent = parent.transform;
            parent.SetActive(false);
            Assert.IsFalse(parent.activeSelf);
            Assert.IsFalse(parent.activeInHierarchy);
            Assert.IsTrue(child.activeSelf);
            Assert.IsFalse(child.activeInHierarchy);
            parent.SetActive(true);
            Assert.IsTrue(child.activeInHierarchy);
        }

        [Test]
        public void BehavioursEnableAndReportActiveAndEnabled()
        {
            var gameObject = new GameObject("Behaving");
            Receiver behaviour = gameObject.AddComponent<Receiver>();
            Assert.IsTrue(behaviour.enabled && behaviour.isActiveAndEnabled);
            behaviour.enabled = false;
            Assert.IsFalse(behaviour.enabled || behaviour.isActiveAndEnabled);
            behaviour.enabled = true;
            gameObject.SetActive(false);
            Assert.IsTrue(behaviour.enabled);
            Assert.IsFalse(behaviour.isActiveAndEnabled);
        }

        [Test]
        public void LayersReadAndWrite()
        {
            var gameObject = new GameObject("Layered");
            Assert.AreEqual(0, gameObject.layer);
            gameObject.layer = 5;
            Assert.AreEqual(5, gameObject.layer);
        }

        [Test]
        public void AnUndefinedTagIsLoggedAndChangesNothing()
        {
            var gameObject = new GameObject("Tagged");
            Assert.AreEqual("Untagged", gameObject.tag);
            gameObject.tag = "Player";
            Assert.AreEqual("Player", gameObject.tag);
            gameObject.tag = "NoSuchTag";
            Assert.LogContains("Tag: NoSuchTag is not defined.");
            Assert.AreEqual("Player", gameObject.tag);
            gameObject.tag = "";
            Assert.LogContains("Tag: tag name is null or empty.");
            Assert.AreEqual("Player", gameObject.tag);
        }

        [Test]
        public void SendMessageReachesOnlyActiveGameObjects()
        {
            var gameObject = new GameObject("Receiving", typeof(Receiver));
            gameObject.SendMessage("Ping", 5);
            Assert.AreEqual(1, Receiver.pings);
            Assert.AreEqual(5, Receiver.lastValue);
            gameObject.SetActive(false);
            gameObject.SendMessage("Ping", 6);
            gameObject.SendMessage("Ping", 7, SendMessageOptions.DontRequireReceiver);
            Assert.AreEqual(1, Receiver.pings);
        }

        [Test]
        public void AComponentMadeWithNewIsNull()
        {
            var component = new Component();
            Assert.IsTrue(component == null);
            Assert.IsFalse((object)component == null);
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => { GameObject g = component.gameObject; }).Message);
            Assert.Throws<NullReferenceException>(() => component.GetComponent(typeof(Transform)));
        }

        [Test]
        public void AComponentWithoutGameObject()
        {
            Component detached = Engine.NewDetachedComponent();
            Assert.IsTrue(detached != null);
            var e = Assert.Throws<KestuException>(() => { Transform t = detached.transform; });
            Assert.AreEqual("The component is not attached to any game object!", e.Message);
            Assert.IsNull(detached.gameObject);
            Assert.Throws<NullReferenceException>(() => detached.GetComponent(typeof(Transform)));
        }

        [Test]
        public void DestroyedReceiversRaiseTheEmptyNullReference()
        {
            var gameObject = new GameObject("Gone", typeof(Receiver));
            Receiver behaviour = gameObject.GetComponent<Receiver>();
            Transform transform = gameObject.transform;
            Object.DestroyImmediate(gameObject);
            Action[] calls =
            {
                () => gameObject.SetActive(true),
                () => { bool a = gameObject.activeSelf; },
                () => { bool a = gameObject.activeInHierarchy; },
                () => { int l = gameObject.layer; },
                () => { string t = gameObject.tag; },
                () => gameObject.tag = "Player",
                () => { Transform t = gameObject.transform; },
                () => { Scene s = gameObject.scene; },
                () => gameObject.GetComponent(typeof(Transform)),
                () => gameObject.GetComponent<Transform>(),
                () => gameObject.GetComponents<Transform>(),
                () => gameObject.AddComponent<Receiver>(),
                () => gameObject.SendMessage("Ping"),
                () => { Transform t = transform.transform; },
                () => { GameObject g = transform.gameObject; },
                () => transform.GetComponent<Transform>(),
                () => { bool e = behaviour.enabled; },
                () => behaviour.enabled = true,
                () => { bool e = behaviour.isActiveAndEnabled; },
            };
            for (int i = 0; i < calls.Length; i++)
                Assert.AreEqual("", Assert.Throws<NullReferenceException>(calls[i], "call " + i).Message, "call " + i);
        }

        [Test]
        public void FindByNameAndPath()
        {
            var parent = new GameObject("FindParent");
            var child = new GameObject("FindChild");
            child.transform.parent = parent.transform;
            Assert.AreSame(parent, GameObject.Find("FindParent"));
            Assert.AreSame(child, GameObject.Find("FindParent/FindChild"));
            Assert.IsNull(GameObject.Find("NoSuchObject"));
        }

        [Test]
        public void TheSceneOfAGameObject()
        {
            var gameObject = new GameObject("InScene");
            Scene scene = gameObject.scene;
            Assert.IsTrue(scene.IsValid());
            Assert.AreEqual(SceneManager.GetActiveScene(), scene);
        }
    }
}
