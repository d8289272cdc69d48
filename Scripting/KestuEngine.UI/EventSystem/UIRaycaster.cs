using System;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // A component that appends the objects under a pointer to a hit list. Raycasters take part in
    // hit tests while they are enabled: they register with RaycasterRegistry then.
    public abstract class UIRaycaster : UIComponentBehaviour
    {
        public abstract void Cast(PointerEventArgs pointerArgs, List<RaycastResult> hits);

        // The camera whose screen the raycaster works in, or null.
        public abstract Camera raycastCamera { get; }

        [Obsolete("Please use sortOrderPriority and renderOrderPriority")]
        public virtual int priority
        {
            get { return 0; }
        }

        // Between the hits of different raycasters, the greater priority sorts first.
        public virtual int sortOrderPriority
        {
            get { return int.MinValue; }
        }

        public virtual int renderOrderPriority
        {
            get { return int.MinValue; }
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            RaycasterRegistry.AddRaycaster(this);
        }

        protected override void OnDisable()
        {
            RaycasterRegistry.RemoveRaycaster(this);
            base.OnDisable();
        }

        public override string ToString()
        {
            return string.Format(UITexts.RaycasterText, gameObject, raycastCamera, sortOrderPriority, renderOrderPriority);
        }
    }

    // The enabled raycasters, in registration order.
    public static class RaycasterRegistry
    {
        static readonly List<UIRaycaster> s_Raycasters = new List<UIRaycaster>();

        public static void AddRaycaster(UIRaycaster raycaster)
        {
            if (s_Raycasters.Contains(raycaster))
                return;
            s_Raycasters.Add(raycaster);
        }

        public static void RemoveRaycaster(UIRaycaster raycaster)
        {
            s_Raycasters.Remove(raycaster);
        }

        // The live list itself.
        public static List<UIRaycaster> GetRaycasters()
        {
            return s_Raycasters;
        }
    }
}
