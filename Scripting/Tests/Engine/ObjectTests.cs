using System;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A class no loaded object has.
    public class Unused : MonoBehaviour
    {
    }

    public class Settings : ScriptableObject
    {
    }

    [Serializable]
    public class PeerSlot
    {
        public Peer peer;
    }

    // Behaviours that refer to each other, directly and from nested values.
    public class Peer : MonoBehaviour
    {
        public Peer other;
        public System.Collections.Generic.List<PeerSlot> slots = new System.Collections.Generic.List<PeerSlot>();
    }

    // The engine object wrapper: the null rule, identity, text, cloning, destruction, search.
    public class ObjectTests
    {
        static GameObject Destroyed(string name)
        {
            var gameObject = new GameObject(name);
            Object.DestroyImmediate(gameObject);
            return gameObject;
        }

        [Test]
        public void DestroyedWrapperIsNullForTheEngineOnly()
        {
            GameObject w = Destroyed("Gone");
            Assert.IsTrue(w == null);
            Assert.IsFalse(w != null);
            Assert.IsTrue(!(bool)w);
            Assert.IsTrue(w.Equals(null));
            Assert.IsFalse((object)w == null);
        }

        [Test]
        public void TwoDestroyedWrappersDiffer()
        {
            GameObject a = Destroyed("A");
            GameObject b = Destroyed("B");
            Assert.IsFalse(a == b);
            Assert.IsTrue(a != b);
            Assert.IsTrue(a == null && b == null);
        }

        [Test]
        public void LiveWrapperEqualsOnlyItself()
        {
            var live = new GameObject("Live");
            var other = new GameObject("Other");
            Assert.IsFalse(live.Equals("x"));
            Assert.IsTrue(live.Equals(live));
            Assert.IsFalse(live.Equals(other));
            Assert.IsFalse(live.Equals(null));
            Assert.IsTrue((bool)live);
        }

        [Test]
        public void HashIsTheWrappersIdentityAndSurvivesDestruction()
        {
            var gameObject = new GameObject("Hashed");
            int hash = gameObject.GetHashCode();
            Assert.AreEqual(System.Runtime.CompilerServices.RuntimeHelpers.GetHashCode(gameObject), hash);
            Object.DestroyImmediate(gameObject);
            Assert.AreEqual(hash, gameObject.GetHashCode());
        }

        [Test]
        public void ToStringNamesTheObjectAndItsType()
        {
            var live = new GameObject("Go");
            Assert.AreEqual("Go (KestuEngine.GameObject)", live.ToString());
            Assert.AreEqual("Go (KestuEngine.Transform)", live.transform.ToString());
            Assert.AreEqual("Go (KestuTest.Receiver)", live.AddComponent<Receiver>().ToString());
            Assert.AreEqual("null", Destroyed("Gone").ToString());
        }

        [Test]
        public void NameReadsAndWritesTheNativeName()
        {
            var gameObject = new GameObject("Before");
            gameObject.name = "After";
            Assert.AreEqual("After", gameObject.name);
            Assert.AreEqual("After", gameObject.transform.name);
            GameObject gone = Destroyed("Gone");
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => { string name = gone.name; }).Message);
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => gone.name = "x").Message);
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => gone.hideFlags = HideFlags.DontSave).Message);
        }

        [Test]
        public void InstantiateOfNullOrDestroyed()
        {
            Assert.Throws<ArgumentException>(() => Object.Instantiate((Object)null));
            Assert.Throws<ArgumentException>(() => Object.Instantiate<GameObject>(null));
            Assert.Throws<ArgumentException>(() => Object.Instantiate((Object)null, new Vector3(0, 0, 0), Quaternion.identity));
            GameObject gone = Destroyed("Gone");
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => Object.Instantiate(gone)).Message);
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => Object.Instantiate<GameObject>(gone)).Message);
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => Object.Instantiate(gone, new Vector3(0, 0, 0), Quaternion.identity)).Message);
        }

        [Test]
        public void InstantiateRefersTheCopiesToEachOtherWhicheverIsCopiedFirst()
        {
            var source = new GameObject("Peers");
            var first = source.AddComponent<Peer>();
            var second = source.AddComponent<Peer>();
            first.other = second;
            second.other = first;
            first.slots.Add(new PeerSlot { peer = second });
            second.slots.Add(new PeerSlot { peer = first });

            Peer[] copies = Object.Instantiate(source).GetComponents<Peer>();
            Assert.AreSame(copies[1], copies[0].other);
            Assert.AreSame(copies[0], copies[1].other);
            Assert.AreSame(copies[1], copies[0].slots[0].peer);
            Assert.AreSame(copies[0], copies[1].slots[0].peer);
            Object.DestroyImmediate(copies[0].gameObject);
            Object.DestroyImmediate(source);
        }

        [Test]
        public void InstantiateClonesWithAndWithoutParent()
        {
            var source = new GameObject("Source");
            var parent = new GameObject("Parent");
            parent.transform.position = new Vector3(10, 0, 0);

            GameObject clone = Object.Instantiate(source);
            Assert.IsTrue(clone != null);
            Assert.AreNotSame(source, clone);
            Assert.AreEqual("Source(Clone)", clone.name);

            GameObject child = Object.Instantiate(source, parent.transform);
            Assert.AreSame(parent.transform, child.transform.parent);

            var position = new Vector3(1, 2, 3);
            GameObject placed = Object.Instantiate(source, position, Quaternion.identity, parent.transform);
            Assert.AreSame(parent.transform, placed.transform.parent);
            Assert.AreEqual(position, placed.transform.position);
        }

        [Test]
        public void InstantiateUnderADestroyedParentIsTheFormWithoutParent()
        {
            var source = new GameObject("Source");
            var position = new Vector3(1, 2, 3);
            GameObject placed = Object.Instantiate(source, position, Quaternion.identity);
            GameObject placedUnderDestroyed = Object.Instantiate(source, position, Quaternion.identity, DestroyedTransform());
            foreach (GameObject clone in new[] {placed, placedUnderDestroyed})
            {
                Assert.IsTrue(clone != null);
                Assert.IsNull(clone.transform.parent);
                Assert.AreEqual(position, clone.transform.position);
            }
            GameObject plain = Object.Instantiate(source, DestroyedTransform(), true);
            Assert.IsTrue(plain != null);
            Assert.IsNull(plain.transform.parent);
        }

        [Test]
        public void AScriptableObjectIsClonedButNotPlaced()
        {
            var settings = (Settings)ScriptableObject.CreateInstance(typeof(Settings));
            Assert.Throws<ArgumentException>(() => Object.Instantiate(settings, new Vector3(1, 2, 3), Quaternion.identity));
            Assert.Throws<ArgumentException>(() => Object.Instantiate(settings, new Vector3(1, 2, 3), Quaternion.identity, DestroyedTransform()));
            Settings clone = Object.Instantiate(settings);
            Assert.IsTrue(clone != null);
            Assert.AreNotSame(settings, clone);
            Object.DestroyImmediate(clone);
            Object.DestroyImmediate(settings);
        }

        static Transform DestroyedTransform()
        {
            var gameObject = new GameObject("GoneParent");
            Transform transform = gameObject.transform;
            Object.DestroyImmediate(gameObject);
            return transform;
        }

        [Test]
        public void DestroyOfNullOrDestroyedDoesNothing()
        {
            GameObject gone = Destroyed("Gone");
            Assert.DoesNotThrow(() => Object.Destroy(null));
            Assert.DoesNotThrow(() => Object.Destroy(gone));
            Assert.DoesNotThrow(() => Object.DestroyImmediate(null));
            Assert.DoesNotThrow(() => Object.DestroyImmediate(gone));
            Assert.LogIsEmpty();
        }

        [Test]
        public void DestroyWaitsForTheEndOfTheFrame()
        {
            var gameObject = new GameObject("Later");
            Object.Destroy(gameObject);
            Assert.IsTrue(gameObject != null);
            Engine.StepFrames(1);
            Assert.IsTrue(gameObject == null);
        }

        [Test]
        public void FindObjectOfTypeWithoutInstances()
        {
            Assert.IsNull(Object.FindObjectOfType(typeof(Unused)));
            Assert.IsNull(Object.FindObjectOfType<Unused>());
            Assert.AreEqual(0, Object.FindObjectsOfType(typeof(Unused)).Length);
        }

        [Test]
        public void FindObjectsOfTypeFindsLoadedObjects()
        {
            var gameObject = new GameObject("Found");
            Object[] found = Object.FindObjectsOfType(typeof(GameObject));
            Assert.IsTrue(Array.IndexOf(found, gameObject) >= 0);
        }

        [Test]
        public void FindObjectsOfTypeRefusesOtherTypes()
        {
            Assert.IsNull(Object.FindObjectsOfType(null));
            Assert.LogContains("FindAllObjectsOfType: Invalid Type");
            Assert.IsNull(Object.FindObjectsOfType(typeof(string)));
            Assert.LogContains("FindAllObjectsOfType: The type has to be derived from KestuEngine.Object. Type is String.");
            Assert.Throws<NullReferenceException>(() => Object.FindObjectOfType(typeof(string)));
        }

        [Test]
        public void DontDestroyOnLoadOnlyForRoots()
        {
            var parent = new GameObject("Root");
            var child = new GameObject("Child");
            child.transform.parent = parent.transform;
            Object.DontDestroyOnLoad(child);
            Assert.LogContains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
            Assert.AreEqual("", Assert.Throws<NullReferenceException>(() => Object.DontDestroyOnLoad(Destroyed("Gone"))).Message);
        }
    }
}
