using System;
using System.Collections.Generic;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest.Shadow
{
    // Named like an engine component: adding it adds the engine's RectTransform, whose wrapper is
    // not one of these.
    public class RectTransform : Component
    {
    }
}

namespace KestuTest
{
    public interface IMarked
    {
    }

    public class Marked : MonoBehaviour, IMarked
    {
    }

    public class MarkedDerived : Marked
    {
    }

    // The generic component queries and object lookups.
    public class GenericQueryTests
    {
        // root (Marked)
        //   a (MarkedDerived), inactive when asked
        //     a1 (Marked)
        //   b
        GameObject root, a, a1, b;

        void MakeTree(bool aActive)
        {
            root = new GameObject("root", typeof(Marked));
            a = new GameObject("a", typeof(MarkedDerived));
            a1 = new GameObject("a1", typeof(Marked));
            b = new GameObject("b");
            a.transform.parent = root.transform;
            a1.transform.parent = a.transform;
            b.transform.parent = root.transform;
            a.SetActive(aActive);
        }

        static string Names<T>(IList<T> items)
        {
            var names = new List<string>();
            foreach (T item in items)
                names.Add(((Component)(object)item).gameObject.name + ":" + item.GetType().Name);
            return string.Join(",", names.ToArray());
        }

        [Test]
        public void GetComponentWithoutOneIsNullAndAllocatesNothing()
        {
            var gameObject = new GameObject("Bare");
            Transform transform = gameObject.transform;
            Assert.IsNull(gameObject.GetComponent<Marked>());
            Assert.IsNull(transform.GetComponent<Marked>());
            long before = Alloc.Count();
            for (int i = 0; i < 1000; i++)
            {
                if ((object)gameObject.GetComponent<Marked>() != null || (object)transform.GetComponent<Marked>() != null)
                    Assert.Fail("found a component that is not there");
            }
            long allocated = Alloc.Count() - before;
            Assert.AreEqual(0L, allocated, "managed allocations");
        }

        [Test]
        public void GetComponentFindsClassesInterfacesAndEngineTypes()
        {
            MakeTree(true);
            Assert.AreSame(root.GetComponent(typeof(Marked)), root.GetComponent<Marked>());
            Assert.AreSame(root.transform, root.GetComponent<Transform>());
            Assert.AreSame(a.GetComponent<MarkedDerived>(), a.GetComponent<IMarked>());
            Assert.AreSame(a.GetComponent<MarkedDerived>(), a.transform.GetComponent<Marked>());
            Assert.AreEqual(0, root.GetComponent<int>());
            Assert.AreEqual(0, root.transform.GetComponent<int>());
        }

        [Test]
        public void GetComponentOnAScriptThreadAndThroughATypeOfAScript()
        {
            MakeTree(true);
            Transform transform = null;
            Marked marked = null;
            IMarked missing = root.GetComponent<IMarked>();
            bool ran = false;
            // The main thread waits meanwhile: the thread's lookups answer as the main thread's.
            var thread = new System.Threading.Thread(() =>
            {
                transform = root.GetComponent<Transform>();
                marked = a.transform.GetComponent<Marked>();
                missing = b.GetComponent<IMarked>();
                ran = true;
            });
            thread.Start();
            thread.Join();
            Assert.IsTrue(ran);
            Assert.AreSame(root.transform, transform);
            Assert.AreSame(a.GetComponent<MarkedDerived>(), marked);
            Assert.IsNull(missing);

            // A Type a script makes stands for its underlying type.
            Assert.AreSame(root.transform, root.GetComponent(new System.Reflection.TypeDelegator(typeof(Transform))));
            Assert.AreSame(root.GetComponent<Marked>(), root.GetComponent(new System.Reflection.TypeDelegator(typeof(Marked))));
        }

        [Test]
        public void GetComponentOnNullRaisesTheRuntimesNullReference()
        {
            GameObject noObject = null;
            Component noComponent = null;
            string plainNull = Assert.Throws<NullReferenceException>(() => noObject.GetComponent(typeof(Transform))).Message;
            Assert.AreEqual(plainNull, Assert.Throws<NullReferenceException>(() => noObject.GetComponent<Transform>()).Message);
            Assert.AreEqual(plainNull, Assert.Throws<NullReferenceException>(() => noComponent.GetComponent<Transform>()).Message);
        }

        [Test]
        public void AddComponentOfAnotherClassIsNull()
        {
            var gameObject = new GameObject("Adding");
            Assert.IsNull(gameObject.AddComponent<KestuTest.Shadow.RectTransform>());
            Assert.IsTrue(gameObject.GetComponent<KestuEngine.RectTransform>() != null);
            Marked added = gameObject.AddComponent<Marked>();
            Assert.IsTrue(added != null);
            Assert.AreSame(added, gameObject.GetComponent<Marked>());
        }

        [Test]
        public void ChildrenListsWithAndWithoutTheFlag()
        {
            MakeTree(false);
            var plain = new List<Marked>();
            var withFalse = new List<Marked>();
            var all = new List<Marked>();
            root.GetComponentsInChildren(plain);
            root.GetComponentsInChildren(false, withFalse);
            root.GetComponentsInChildren(true, all);
            // What native code stored must survive a collection (its write barriers).
            GC.Collect();
            Assert.AreEqual("root:Marked", Names(plain));
            Assert.AreEqual(Names(plain), Names(withFalse));
            Assert.AreEqual("root:Marked,a:MarkedDerived,a1:Marked", Names(all));
            Assert.AreEqual(Names(all), Names(root.GetComponentsInChildren<Marked>(true)));
            Assert.AreEqual(Names(plain), Names(root.GetComponentsInChildren<Marked>()));
            Assert.AreEqual(Names(all), Names(root.transform.GetComponentsInChildren<Marked>(true)));
        }

        [Test]
        public void ComponentListsAndArrays()
        {
            MakeTree(true);
            var list = new List<Component>();
            a.GetComponents(list);
            Assert.AreEqual("a:Transform,a:MarkedDerived", Names(list));
            var marked = new List<IMarked>();
            a.transform.GetComponents(marked);
            Assert.AreEqual("a:MarkedDerived", Names(marked));
            Marked[] array = a.GetComponents<Marked>();
            GC.Collect();
            Assert.AreEqual(typeof(Marked[]), array.GetType());
            Assert.AreEqual("a:MarkedDerived", Names(array));
            Assert.AreEqual("a:MarkedDerived", Names(a.transform.GetComponents<Marked>()));

            var parents = new List<Marked>();
            a1.GetComponentsInParent(false, parents);
            Assert.AreEqual("a1:Marked,a:MarkedDerived,root:Marked", Names(parents));
            a1.transform.GetComponentsInParent(false, parents);
            Assert.AreEqual("a1:Marked,a:MarkedDerived,root:Marked", Names(parents));
        }

        [Test]
        public void SingleQueriesCastToT()
        {
            MakeTree(false);
            Assert.IsNull(root.GetComponentInChildren<MarkedDerived>());
            Assert.IsNotNull(root.GetComponentInChildren<MarkedDerived>(true));
            Assert.AreSame(root.GetComponent<Marked>(), root.transform.GetComponentInChildren<Marked>());
            a.SetActive(true);
            Assert.AreSame(a.GetComponent<Marked>(), a1.transform.GetComponentInParent<MarkedDerived>());
            Assert.AreSame(root.GetComponent<Marked>(), b.GetComponentInParent<Marked>());
        }

        [Test]
        public void FindObjectsOfTypeWithoutInstancesIsEmpty()
        {
            Unused[] none = Object.FindObjectsOfType<Unused>();
            Assert.IsNotNull(none);
            Assert.AreEqual(0, none.Length);
            MakeTree(true);
            Assert.AreEqual(3, Object.FindObjectsOfType<Marked>().Length);
            Assert.IsTrue(Object.FindObjectOfType<MarkedDerived>() != null);
        }

        [Test]
        public void ConvertObjectsCastsEachElement()
        {
            Assert.IsNull(Resources.ConvertObjects<GameObject>(null));
            var gameObject = new GameObject("Converted");
            GameObject[] converted = Resources.ConvertObjects<GameObject>(new Object[] {gameObject, null});
            Assert.AreEqual(2, converted.Length);
            Assert.AreSame(gameObject, converted[0]);
            Assert.IsNull(converted[1]);
            Assert.Throws<InvalidCastException>(() => Resources.ConvertObjects<GameObject>(new Object[] {gameObject.transform}));
        }

        [Test]
        public void InstantiateOfT()
        {
            var source = new GameObject("Source", typeof(Marked));
            Marked marked = source.GetComponent<Marked>();
            Marked clone = Object.Instantiate(marked);
            Assert.IsTrue(clone != null);
            Assert.AreNotSame(marked, clone);
            Assert.AreEqual("Source(Clone)", clone.gameObject.name);
            var parent = new GameObject("Parent");
            Assert.AreSame(parent.transform, Object.Instantiate(marked, parent.transform).transform.parent);
            Assert.AreSame(parent.transform, Object.Instantiate(marked, parent.transform, true).transform.parent);
            var position = new Vector3(4, 5, 6);
            Assert.AreEqual(position, Object.Instantiate(marked, position, Quaternion.identity).transform.position);
            Assert.AreSame(parent.transform, Object.Instantiate(marked, position, Quaternion.identity, parent.transform).transform.parent);
        }
    }
}
