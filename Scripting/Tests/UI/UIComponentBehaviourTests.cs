using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Overrides every hook and records it.
    public class HookRecorder : UIComponentBehaviour
    {
        protected override void Awake() { Heard.Add("Awake", this); }
        protected override void OnEnable() { Heard.Add("OnEnable", this); }
        protected override void Start() { Heard.Add("Start", this); }
        protected override void OnDisable() { Heard.Add("OnDisable", this); }
        protected override void OnDestroy() { Heard.Add("OnDestroy", this); }
        protected override void OnRectTransformDimensionsChange() { Heard.Add("OnRectTransformDimensionsChange", this); }
        protected override void OnBeforeTransformParentChanged() { Heard.Add("OnBeforeTransformParentChanged", this); }
        protected override void OnTransformParentChanged() { Heard.Add("OnTransformParentChanged", this); }
        protected override void OnDidApplyAnimationProperties() { Heard.Add("OnDidApplyAnimationProperties", this); }
        protected override void OnCanvasGroupChanged() { Heard.Add("OnCanvasGroupChanged", this); }
        protected override void OnCanvasHierarchyChanged() { Heard.Add("OnCanvasHierarchyChanged", this); }
    }

    // Overrides nothing; counts its updates as a plain behaviour would.
    public class PlainUIComponent : UIComponentBehaviour
    {
        public int updates;

        void Update()
        {
            updates++;
        }
    }

    public class PlainBehaviour : MonoBehaviour
    {
        public int updates;

        void Update()
        {
            updates++;
        }
    }

    public class UIComponentBehaviourTests
    {
        public UIComponentBehaviourTests()
        {
            Heard.lines.Clear();
        }

        [Test]
        public void OnlyAnEnabledComponentOnAnActiveObjectIsLive()
        {
            var parent = new GameObject("Parent");
            var child = new GameObject("Child");
            child.transform.SetParent(parent.transform, false);
            PlainUIComponent component = child.AddComponent<PlainUIComponent>();
            Assert.IsTrue(component.IsLive());
            parent.SetActive(false);
            Assert.IsFalse(component.IsLive(), "on an object inactive through its parent");
            parent.SetActive(true);
            component.enabled = false;
            Assert.IsFalse(component.IsLive(), "disabled");
            component.enabled = true;
            Assert.IsTrue(component.IsLive());
        }

        [Test]
        public void AHeldReferenceKnowsItsComponentWasDestroyed()
        {
            PlainUIComponent component = new GameObject("Holder").AddComponent<PlainUIComponent>();
            Assert.IsFalse(component.IsNativeDestroyed());
            Object.Destroy(component);
            Assert.IsFalse(component.IsNativeDestroyed(), "a deferred destroy waits for the frame's end");
            Engine.StepFrames(1);
            Assert.IsTrue(component.IsNativeDestroyed());
        }

        // The engine's messages reach the hooks by name: the life cycle, the transform's parent
        // and size changes, and the messages the animation and canvas code send.
        [Test]
        public void TheEngineMessagesReachTheOverriddenHooks()
        {
            var parent = new GameObject("Parent", typeof(RectTransform));
            var gameObject = new GameObject("Hooks", typeof(RectTransform));
            HookRecorder hooks = gameObject.AddComponent<HookRecorder>();
            Assert.AreEqual(new[] {"Awake Hooks", "OnEnable Hooks"}, Heard.Take());
            Engine.StepFrames(1);
            Assert.AreEqual(new[] {"Start Hooks"}, Heard.Take());
            gameObject.transform.SetParent(parent.transform, false);
            Assert.AreEqual(new[] {"OnBeforeTransformParentChanged Hooks", "OnTransformParentChanged Hooks"}, Heard.Take());
            ((RectTransform)gameObject.transform).sizeDelta = new Vector2(30f, 40f);
            Assert.AreEqual(new[] {"OnRectTransformDimensionsChange Hooks"}, Heard.Take());
            foreach (string message in new[] {"OnDidApplyAnimationProperties", "OnCanvasGroupChanged", "OnCanvasHierarchyChanged"})
                gameObject.SendMessage(message);
            Assert.AreEqual(new[] {"OnDidApplyAnimationProperties Hooks", "OnCanvasGroupChanged Hooks", "OnCanvasHierarchyChanged Hooks"}, Heard.Take());
            hooks.enabled = false;
            Object.DestroyImmediate(gameObject);
            Assert.AreEqual(new[] {"OnDisable Hooks", "OnDestroy Hooks"}, Heard.Take());
        }

        // A component that overrides none of the hooks lives like a plain behaviour: the same
        // updates, the same enabling, no log.
        [Test]
        public void AComponentThatOverridesNothingBehavesLikeAPlainBehaviour()
        {
            var gameObject = new GameObject("Both", typeof(RectTransform));
            PlainUIComponent component = gameObject.AddComponent<PlainUIComponent>();
            PlainBehaviour behaviour = gameObject.AddComponent<PlainBehaviour>();
            Engine.StepFrames(3);
            component.enabled = false;
            behaviour.enabled = false;
            Engine.StepFrames(2);
            component.enabled = true;
            behaviour.enabled = true;
            gameObject.transform.SetParent(new GameObject("Parent").transform, false);
            gameObject.SendMessage("OnCanvasHierarchyChanged");
            Engine.StepFrames(1);
            Assert.AreEqual(4, behaviour.updates);
            Assert.AreEqual(behaviour.updates, component.updates);
            Assert.LogIsEmpty();
        }
    }
}
