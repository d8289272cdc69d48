namespace KestuEngine.UI
{
    // The base of every UI component: the engine's script messages become overridable hooks with
    // empty bodies, so a component overrides only what it needs, and every component answers the
    // two liveness questions the rest of the UI asks.
    public abstract class UIComponentBehaviour : MonoBehaviour
    {
        protected UIComponentBehaviour()
        {
        }

        protected virtual void Awake()
        {
        }

        protected virtual void OnEnable()
        {
        }

        protected virtual void Start()
        {
        }

        protected virtual void OnDisable()
        {
        }

        protected virtual void OnDestroy()
        {
        }

        // Enabled, with the game object active in the hierarchy: the test the event system puts
        // input modules and raycasters to before using them.
        public virtual bool IsLive()
        {
            return isActiveAndEnabled;
        }

        protected virtual void OnRectTransformDimensionsChange()
        {
        }

        protected virtual void OnBeforeTransformParentChanged()
        {
        }

        protected virtual void OnTransformParentChanged()
        {
        }

        protected virtual void OnDidApplyAnimationProperties()
        {
        }

        protected virtual void OnCanvasGroupChanged()
        {
        }

        protected virtual void OnCanvasHierarchyChanged()
        {
        }

        // The native component is gone while this managed object is still held.
        public virtual bool IsNativeDestroyed()
        {
            return this == null;
        }
    }
}
