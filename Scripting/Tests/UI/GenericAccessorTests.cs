using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // A kind of UI event for the tests, and its handlers.
    public interface ITestPressHandler : IEventSystemHandler
    {
        void OnPress(EventArgsBase eventData);
    }

    public interface ITestOtherHandler : IEventSystemHandler
    {
    }

    public class PressRecorder : MonoBehaviour, ITestPressHandler
    {
        public static readonly List<string> heard = new List<string>();
        // A handler that sends upwards again from inside the walk.
        public bool sendsUpwardsAgain;

        public void OnPress(EventArgsBase eventData)
        {
            heard.Add(name);
            if (sendsUpwardsAgain)
            {
                sendsUpwardsAgain = false;
                heard.Add("inner " + ExecuteEvents.ExecuteHierarchy<ITestPressHandler>(gameObject, eventData, GenericAccessorTests.Press).name);
            }
        }
    }

    // Counts its events without allocating.
    public class CountingPress : MonoBehaviour, ITestPressHandler
    {
        public static int count;

        public void OnPress(EventArgsBase eventData)
        {
            count++;
        }
    }

    public class ThrowingPress : MonoBehaviour, ITestPressHandler
    {
        public void OnPress(EventArgsBase eventData)
        {
            throw new InvalidOperationException("pressed badly");
        }
    }

    public class PointerArgs : EventArgsBase
    {
    }

    // A layout group whose properties of every kind go through the change-detecting setter.
    public class TestLayoutGroup : LayoutGroup
    {
        bool m_Bool;
        int m_Int;
        float m_Float;
        Vector2 m_Vector;
        TextAnchor m_Anchor;
        string m_Name;

        public void Set(string field, object value)
        {
            switch (field)
            {
                case "bool": SetProperty(ref m_Bool, (bool)value); break;
                case "int": SetProperty(ref m_Int, (int)value); break;
                case "float": SetProperty(ref m_Float, (float)value); break;
                case "vector": SetProperty(ref m_Vector, (Vector2)value); break;
                case "anchor": SetProperty(ref m_Anchor, (TextAnchor)value); break;
                default: SetProperty(ref m_Name, (string)value); break;
            }
        }

        public RectTransform Rect { get { return rectTransform; } }

        public override void CalculateVerticalInput() {}
        public override void ApplyHorizontalLayout() {}
        public override void ApplyVerticalLayout() {}
    }

    // The generic members of the canvas UI: event execution up and down the hierarchy, the
    // layout groups' property setter and the get-or-add query.
    public class GenericAccessorTests
    {
        public static readonly ExecuteEvents.EventFunction<ITestPressHandler> Press = (handler, data) => handler.OnPress(data);

        public GenericAccessorTests()
        {
            PressRecorder.heard.Clear();
        }

        // leaf <- parent <- grandparent, each a game object of that name.
        internal static GameObject[] Chain()
        {
            var grandparent = new GameObject("grandparent");
            var parent = new GameObject("parent");
            var leaf = new GameObject("leaf");
            parent.transform.SetParent(grandparent.transform, false);
            leaf.transform.SetParent(parent.transform, false);
            return new[] {leaf, parent, grandparent};
        }

        [Test]
        public void TheHandlerIsTheNearestAncestorThatHandlesTheKind()
        {
            GameObject[] chain = Chain();
            chain[2].AddComponent<PressRecorder>();
            Assert.AreSame(chain[2], ExecuteEvents.GetEventHandler<ITestPressHandler>(chain[0]));
            Assert.IsNull(ExecuteEvents.GetEventHandler<ITestOtherHandler>(chain[0]));
            chain[1].AddComponent<PressRecorder>().enabled = false;
            Assert.AreSame(chain[2], ExecuteEvents.GetEventHandler<ITestPressHandler>(chain[0]), "a disabled handler does not count");
            Assert.IsNull(ExecuteEvents.GetEventHandler<ITestPressHandler>(null));
            Assert.IsFalse(ExecuteEvents.CanHandleEvent<ITestPressHandler>(chain[1]));
            Assert.IsTrue(ExecuteEvents.CanHandleEvent<ITestPressHandler>(chain[2]));
            Assert.AreEqual(0, PressRecorder.heard.Count, "finding sends nothing");
        }

        [Test]
        public void AHandlerThatRaisesIsLoggedAndTheOthersStillRun()
        {
            var target = new GameObject("target");
            target.AddComponent<ThrowingPress>();
            target.AddComponent<PressRecorder>();
            Log.Drain();
            Assert.IsTrue(ExecuteEvents.Execute(target, new EventArgsBase(), Press));
            Assert.AreEqual(new[] {"target"}, PressRecorder.heard);
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(1, log.Length);
            Assert.IsTrue(log[0].message.Contains("pressed badly"), log[0].message);
            Log.Drain();
            Assert.IsTrue(ExecuteEvents.Execute<ITestPressHandler>(target, null, null), "a missing functor is logged per handler");
            Assert.AreEqual(2, Log.Drain().Length);
        }

        [Test]
        public void NothingInactiveOrMissingReceivesAnEvent()
        {
            var target = new GameObject("target");
            target.AddComponent<PressRecorder>();
            target.SetActive(false);
            Assert.IsFalse(ExecuteEvents.Execute(target, new EventArgsBase(), Press));
            Assert.IsFalse(ExecuteEvents.Execute(null, new EventArgsBase(), Press));
            Assert.IsNull(ExecuteEvents.ExecuteHierarchy(null, new EventArgsBase(), Press));
            Assert.AreEqual(0, PressRecorder.heard.Count);
        }

        [Test]
        public void InTheSteadyStateAnEventAllocatesNothing()
        {
            GameObject[] chain = Chain();
            chain[1].AddComponent<CountingPress>();
            chain[1].AddComponent<CountingPress>();
            var data = new EventArgsBase();
            long allocated = 0;
            for (int round = 0; round < 2; round++)
            {
                long before = Alloc.Count();
                CountingPress.count = 0;
                for (int i = 0; i < 100; i++)
                {
                    ExecuteEvents.Execute(chain[1], data, Press);
                    ExecuteEvents.ExecuteHierarchy(chain[0], data, Press);
                    ExecuteEvents.GetEventHandler<ITestPressHandler>(chain[0]);
                }
                allocated = Alloc.Count() - before;
            }
            Assert.AreEqual(0L, allocated, "managed allocations of the second round");
            Assert.AreEqual(400, CountingPress.count);
        }

        [Test]
        public void AHierarchySendStopsAtTheFirstObjectThatHandles()
        {
            GameObject[] chain = Chain();
            chain[1].AddComponent<PressRecorder>();
            chain[2].AddComponent<PressRecorder>();
            Assert.AreSame(chain[1], ExecuteEvents.ExecuteHierarchy(chain[0], new EventArgsBase(), Press));
            Assert.AreEqual(new[] {"parent"}, PressRecorder.heard);
            Assert.IsNull(ExecuteEvents.ExecuteHierarchy<ITestOtherHandler>(chain[0], null, (h, d) => {}));
        }

        // A handler that sends upwards again from inside the walk: the outer send still answers
        // the object whose handler ran.
        [Test]
        public void AHierarchySendFromInsideAHandlerEndsWithItsObject()
        {
            GameObject[] chain = Chain();
            chain[1].AddComponent<PressRecorder>().sendsUpwardsAgain = true;
            Assert.AreSame(chain[1], ExecuteEvents.ExecuteHierarchy(chain[0], new EventArgsBase(), Press));
            Assert.AreEqual(new[] {"parent", "parent", "inner parent"}, PressRecorder.heard);
        }

        [Test]
        public void EventDataOfAnotherKindIsRefused()
        {
            var pointer = new PointerArgs();
            Assert.AreSame(pointer, ExecuteEvents.ValidateEventData<PointerArgs>(pointer));
            Assert.Throws<ArgumentException>(() => ExecuteEvents.ValidateEventData<PointerArgs>(new EventArgsBase()));
            Assert.Throws<NullReferenceException>(() => ExecuteEvents.ValidateEventData<PointerArgs>(null));
            var error = Assert.Throws<ArgumentException>(() => ExecuteEvents.GetEventList<ITestPressHandler>(new GameObject("g"), null));
            Assert.AreEqual("results", error.ParamName);
        }

        // Behaviours count only when enabled and active; a component of another kind never.
        [Test]
        public void OnlyLiveBehavioursOfTheKindReceive()
        {
            var target = new GameObject("target");
            PressRecorder recorder = target.AddComponent<PressRecorder>();
            Assert.IsFalse(ExecuteEvents.ShouldSendToComponent<ITestPressHandler>(target.transform));
            Assert.IsTrue(ExecuteEvents.ShouldSendToComponent<ITestPressHandler>(recorder));
            recorder.enabled = false;
            Assert.IsFalse(ExecuteEvents.ShouldSendToComponent<ITestPressHandler>(recorder));
        }

        static TestLayoutGroup Group()
        {
            return new GameObject("Group", typeof(RectTransform)).AddComponent<TestLayoutGroup>();
        }

        const string MarkDirty = "KestuEngine.UI.LayoutGroup:MarkDirty";

        // An equal value marks nothing; another value marks the layout dirty exactly once.
        [TestCase("bool", false, true)]
        [TestCase("int", 0, 3)]
        [TestCase("float", 0f, 0.5f)]
        [TestCase("anchor", TextAnchor.UpperLeft, TextAnchor.MiddleCenter)]
        [TestCase("name", null, "row")]
        public void ASetterMarksTheLayoutOnlyWhenTheValueChanges(string field, object initial, object changed)
        {
            TestLayoutGroup group = Group();
            long before = Calls.Count(MarkDirty);
            group.Set(field, initial);
            Assert.AreEqual(0L, Calls.Count(MarkDirty) - before, "the same value");
            group.Set(field, changed);
            Assert.AreEqual(1L, Calls.Count(MarkDirty) - before, "another value");
            group.Set(field, changed);
            Assert.AreEqual(1L, Calls.Count(MarkDirty) - before, "the new value again");
        }

        // Vectors compare exactly here, not with the tolerance of their operators.
        [Test]
        public void AVectorPropertyComparesExactly()
        {
            TestLayoutGroup group = Group();
            long before = Calls.Count(MarkDirty);
            group.Set("vector", new Vector2(0f, 1e-6f));
            Assert.AreEqual(1L, Calls.Count(MarkDirty) - before);
            group.Set("vector", new Vector2(0f, 1e-6f));
            Assert.AreEqual(1L, Calls.Count(MarkDirty) - before);
        }

        [Test]
        public void AnActiveGroupAsksForALayoutRebuildOfItsRectTransform()
        {
            TestLayoutGroup group = Group();
            Assert.IsTrue(LayoutRebuildTask.IsRequested(group.Rect), "enabling the group marks it");
            group.gameObject.SetActive(false);
            Canvas.ForceUpdateCanvases();
            group.Set("int", 4);
            Assert.IsFalse(LayoutRebuildTask.IsRequested(group.Rect), "an inactive group is left alone");
            group.gameObject.SetActive(true);
            group.Set("int", 5);
            Assert.IsTrue(LayoutRebuildTask.IsRequested(group.Rect));
            Canvas.ForceUpdateCanvases();
            Assert.IsFalse(LayoutRebuildTask.IsRequested(group.Rect), "the canvas update takes the requests");
        }

        // Without canvas updates the requests of destroyed groups do not pile up.
        [Test]
        public void TheRequestsOfDestroyedRectTransformsGo()
        {
            Canvas.ForceUpdateCanvases();
            for (int i = 0; i < 3; i++)
            {
                TestLayoutGroup group = Group();
                group.Set("int", 1);
                Object.DestroyImmediate(group.gameObject);
            }
            TestLayoutGroup live = Group();
            live.Set("int", 1);
            Assert.AreEqual(1, LayoutRebuildTask.requestCount);
            Assert.IsTrue(LayoutRebuildTask.IsRequested(live.Rect));
        }

        [Test]
        public void GetOrAddComponentAddsOnlyWhatIsMissing()
        {
            var gameObject = new GameObject("Holder");
            TweenHost added = ComponentUtility.GetOrAddComponent<TweenHost>(gameObject);
            Assert.IsTrue(added != null);
            Assert.AreSame(added, ComponentUtility.GetOrAddComponent<TweenHost>(gameObject));
            Assert.AreEqual(1, gameObject.GetComponents<TweenHost>().Length);
            Assert.AreSame(gameObject.transform, ComponentUtility.GetOrAddComponent<Transform>(gameObject));
        }

        // Every generic member of the interface, each a generic method of one type argument with
        // that many parameters (the forms that differ only in parameter types by their count).
        [TestCase(typeof(Component), "GetComponent", 0, 1)]
        [TestCase(typeof(Component), "GetComponentInChildren", 0, 1)]
        [TestCase(typeof(Component), "GetComponentInChildren", 1, 1)]
        [TestCase(typeof(Component), "GetComponentInParent", 0, 1)]
        [TestCase(typeof(Component), "GetComponents", 0, 1)]
        [TestCase(typeof(Component), "GetComponents", 1, 1)]
        [TestCase(typeof(Component), "GetComponentsInChildren", 1, 1)]
        [TestCase(typeof(Component), "GetComponentsInChildren", 2, 1)]
        [TestCase(typeof(Component), "GetComponentsInParent", 2, 1)]
        [TestCase(typeof(GameObject), "GetComponent", 0, 1)]
        [TestCase(typeof(GameObject), "GetComponentInChildren", 0, 1)]
        [TestCase(typeof(GameObject), "GetComponentInChildren", 1, 1)]
        [TestCase(typeof(GameObject), "AddComponent", 0, 1)]
        [TestCase(typeof(GameObject), "GetComponents", 0, 1)]
        [TestCase(typeof(GameObject), "GetComponents", 1, 1)]
        [TestCase(typeof(GameObject), "GetComponentsInChildren", 0, 1)]
        [TestCase(typeof(GameObject), "GetComponentsInChildren", 1, 2)]
        [TestCase(typeof(GameObject), "GetComponentsInChildren", 2, 1)]
        [TestCase(typeof(GameObject), "GetComponentsInParent", 2, 1)]
        [TestCase(typeof(Object), "Instantiate", 1, 1)]
        [TestCase(typeof(Object), "Instantiate", 2, 1)]
        [TestCase(typeof(Object), "Instantiate", 3, 2)]
        [TestCase(typeof(Object), "Instantiate", 4, 1)]
        [TestCase(typeof(Object), "FindObjectOfType", 0, 1)]
        [TestCase(typeof(Object), "FindObjectsOfType", 0, 1)]
        [TestCase(typeof(Resources), "GetBuiltinResource", 1, 1)]
        [TestCase(typeof(Resources), "ConvertObjects", 1, 1)]
        [TestCase(typeof(ScriptableObject), "CreateInstance", 0, 1)]
        [TestCase(typeof(Animator), "GetBehaviours", 0, 1)]
        [TestCase(typeof(KestuEngine.Playables.PlayableHandle), "IsPlayableOfType", 0, 1)]
        [TestCase(typeof(KestuEngine.Assertions.ScriptAssert), "AreEqual", 3, 1)]
        [TestCase(typeof(KestuEngine.Assertions.ScriptAssert), "AreEqual", 4, 1)]
        [TestCase(typeof(ExecuteEvents), "Execute", 3, 1)]
        [TestCase(typeof(ExecuteEvents), "ExecuteHierarchy", 3, 1)]
        [TestCase(typeof(ExecuteEvents), "CanHandleEvent", 1, 1)]
        [TestCase(typeof(ExecuteEvents), "GetEventHandler", 1, 1)]
        [TestCase(typeof(ExecuteEvents), "GetEventList", 2, 1)]
        [TestCase(typeof(ExecuteEvents), "ShouldSendToComponent", 1, 1)]
        [TestCase(typeof(ExecuteEvents), "ValidateEventData", 1, 1)]
        [TestCase(typeof(LayoutGroup), "SetProperty", 2, 1)]
        [TestCase(typeof(ComponentUtility), "GetOrAddComponent", 1, 1)]
        public void TheGenericMemberIsThere(Type type, string name, int parameters, int forms)
        {
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static;
            int found = 0;
            foreach (MethodInfo method in type.GetMethods(all))
            {
                if (method.Name == name && method.IsGenericMethodDefinition && method.GetGenericArguments().Length == 1 &&
                    method.GetParameters().Length == parameters)
                    found++;
            }
            Assert.AreEqual(forms, found, type.Name + "." + name + " with " + parameters + " parameters");
        }
    }
}
