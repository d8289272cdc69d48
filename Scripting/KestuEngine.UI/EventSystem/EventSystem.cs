using System;
using System.Collections.Generic;
using System.Text;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // Runs UI input: once a frame the primary system (the first of the enabled ones) chooses one
    // of the input modules of its game object and lets it process the frame. It keeps the
    // selection, and casts through every registered raycaster, sorting their hits.
    public class EventSystem : UIComponentBehaviour
    {
        static readonly List<EventSystem> s_EnabledSystems = new List<EventSystem>();
        static readonly Comparison<RaycastResult> s_CompareHits = CompareHits;

        readonly List<UIInputModule> m_Modules = new List<UIInputModule>();
        UIInputModule m_ActiveModule;

        [SerializeField] [FormerlySerializedAs("m_Selected")]
        GameObject m_InitialSelection;
        [SerializeField]
        bool m_SendsNavigation = true;
        // Screen pixels a pressed pointer travels before its drag begins, unscaled.
        [SerializeField]
        int m_DragThresholdPixels = 10;

        GameObject m_SelectedObject;
        bool m_HasFocus = true;
        bool m_IsSelecting;
        UIEventArgs m_SharedEventArgs;

        // The first enabled system. Written, a system that is enabled moves to the front; any
        // other changes nothing.
        public static EventSystem PrimarySystem
        {
            get { return s_EnabledSystems.Count > 0 ? s_EnabledSystems[0] : null; }
            set
            {
                int index = s_EnabledSystems.IndexOf(value);
                if (index < 0)
                    return;
                s_EnabledSystems.RemoveAt(index);
                s_EnabledSystems.Insert(0, value);
            }
        }

        // Without it the modules send no move, submit or cancel.
        public bool sendsNavigation
        {
            get { return m_SendsNavigation; }
            set { m_SendsNavigation = value; }
        }

        public int dragThresholdPixels
        {
            get { return m_DragThresholdPixels; }
            set { m_DragThresholdPixels = value; }
        }

        public GameObject initialSelection
        {
            get { return m_InitialSelection; }
            set { m_InitialSelection = value; }
        }

        public UIInputModule activeModule
        {
            get { return m_ActiveModule; }
        }

        public GameObject selectedObject
        {
            get { return m_SelectedObject; }
        }

        public bool hasFocus
        {
            get { return m_HasFocus; }
        }

        public bool isSelecting
        {
            get { return m_IsSelecting; }
        }

        [Obsolete("lastSelectedGameObject is no longer supported")]
        public GameObject lastSelectedGameObject
        {
            get { return null; }
        }

        UIEventArgs sharedEventArgs
        {
            get
            {
                if (m_SharedEventArgs == null)
                    m_SharedEventArgs = new UIEventArgs(this);
                return m_SharedEventArgs;
            }
        }

        // The live input modules of this game object, in component order.
        public void RefreshModules()
        {
            GetComponents(m_Modules);
            for (int i = m_Modules.Count - 1; i >= 0; i--)
            {
                if (m_Modules[i] == null || !m_Modules[i].IsLive())
                    m_Modules.RemoveAt(i);
            }
        }

        // Deselects the selection and selects the object, both events carrying the argument. A
        // change asked for while one is being made is refused.
        public void SetSelection(GameObject selected, EventArgsBase args)
        {
            if (m_IsSelecting)
            {
                Debug.LogError(string.Format(UITexts.NestedSelection, selected != null ? selected.name : UITexts.NoObject), this);
                return;
            }
            m_IsSelecting = true;
            if (selected != m_SelectedObject)
            {
                ExecuteEvents.Execute(m_SelectedObject, args, ExecuteEvents.Deselect);
                m_SelectedObject = selected;
                ExecuteEvents.Execute(m_SelectedObject, args, ExecuteEvents.Select);
            }
            m_IsSelecting = false;
        }

        public void SetSelection(GameObject selected)
        {
            SetSelection(selected, sharedEventArgs);
        }

        // The hits of every live registered raycaster, sorted.
        public void CastAll(PointerEventArgs pointerArgs, List<RaycastResult> hits)
        {
            hits.Clear();
            List<UIRaycaster> raycasters = RaycasterRegistry.GetRaycasters();
            for (int i = 0; i < raycasters.Count; i++)
            {
                UIRaycaster raycaster = raycasters[i];
                if (raycaster == null || !raycaster.IsLive())
                    continue;
                raycaster.Cast(pointerArgs, hits);
            }
            hits.Sort(s_CompareHits);
        }

        public bool IsPointerOverObject()
        {
            return IsPointerOverObject(-1);
        }

        public bool IsPointerOverObject(int pointerIdentifier)
        {
            return m_ActiveModule != null && m_ActiveModule.IsPointerOverObject(pointerIdentifier);
        }

        // The order of two hits: first by their raycasters' cameras and priorities (hits of
        // different raycasters only), then by sorting layer value, sorting order, depth (greater
        // first), distance (nearer first) and index. Floats compare as the base library does:
        // equal infinities are equal and NaN comes before every number.
        internal static int CompareHits(RaycastResult lhs, RaycastResult rhs)
        {
            if (lhs.raycaster != rhs.raycaster)
            {
                Camera lhsCamera = lhs.raycaster != null ? lhs.raycaster.raycastCamera : null;
                Camera rhsCamera = rhs.raycaster != null ? rhs.raycaster.raycastCamera : null;
                if (lhsCamera != null && rhsCamera != null)
                {
                    int byDepth = rhsCamera.depth.CompareTo(lhsCamera.depth);
                    if (byDepth != 0)
                        return byDepth;
                }
                int lhsSortOrder = lhs.raycaster != null ? lhs.raycaster.sortOrderPriority : int.MinValue;
                int rhsSortOrder = rhs.raycaster != null ? rhs.raycaster.sortOrderPriority : int.MinValue;
                if (lhsSortOrder != rhsSortOrder)
                    return rhsSortOrder.CompareTo(lhsSortOrder);
                int lhsRenderOrder = lhs.raycaster != null ? lhs.raycaster.renderOrderPriority : int.MinValue;
                int rhsRenderOrder = rhs.raycaster != null ? rhs.raycaster.renderOrderPriority : int.MinValue;
                if (lhsRenderOrder != rhsRenderOrder)
                    return rhsRenderOrder.CompareTo(lhsRenderOrder);
            }
            if (lhs.hitSortingLayer != rhs.hitSortingLayer)
            {
                int byLayer = SortingLayer.GetLayerValueFromID(rhs.hitSortingLayer).CompareTo(SortingLayer.GetLayerValueFromID(lhs.hitSortingLayer));
                if (byLayer != 0)
                    return byLayer;
            }
            if (lhs.hitSortingOrder != rhs.hitSortingOrder)
                return rhs.hitSortingOrder.CompareTo(lhs.hitSortingOrder);
            if (lhs.hitDepth != rhs.hitDepth)
                return rhs.hitDepth.CompareTo(lhs.hitDepth);
            int byDistance = lhs.hitDistance.CompareTo(rhs.hitDistance);
            if (byDistance != 0)
                return byDistance;
            return lhs.hitIndex.CompareTo(rhs.hitIndex);
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            s_EnabledSystems.Add(this);
        }

        protected override void OnDisable()
        {
            if (m_ActiveModule != null)
            {
                m_ActiveModule.Deactivate();
                m_ActiveModule = null;
            }
            s_EnabledSystems.Remove(this);
            base.OnDisable();
        }

        protected virtual void OnApplicationFocus(bool focus)
        {
            m_HasFocus = focus;
        }

        // Only the primary system works. A frame in which the active module changes processes no
        // input; once active, a module stays so until another one of the list wants activation.
        protected virtual void Update()
        {
            if (PrimarySystem != this)
                return;
            for (int i = 0; i < m_Modules.Count; i++)
            {
                if (m_Modules[i] != null)
                    m_Modules[i].Tick();
            }
            bool changed = false;
            for (int i = 0; i < m_Modules.Count; i++)
            {
                UIInputModule module = m_Modules[i];
                if (module == null || !module.IsSupported() || !module.WantsActivation())
                    continue;
                if (module != m_ActiveModule)
                {
                    SwitchModule(module);
                    changed = true;
                }
                break;
            }
            if (m_ActiveModule == null)
            {
                for (int i = 0; i < m_Modules.Count; i++)
                {
                    UIInputModule module = m_Modules[i];
                    if (module == null || !module.IsSupported())
                        continue;
                    SwitchModule(module);
                    changed = true;
                    break;
                }
            }
            if (!changed && m_ActiveModule != null)
                m_ActiveModule.ProcessFrame();
        }

        void SwitchModule(UIInputModule module)
        {
            if (module == m_ActiveModule)
                return;
            if (m_ActiveModule != null)
                m_ActiveModule.Deactivate();
            if (module != null)
                module.Activate();
            m_ActiveModule = module;
        }

        public override string ToString()
        {
            var text = new StringBuilder();
            text.AppendLine(UITexts.SelectedObjectLabel + m_SelectedObject);
            text.AppendLine();
            text.AppendLine();
            text.AppendLine(m_ActiveModule != null ? m_ActiveModule.ToString() : UITexts.NoInputModule);
            return text.ToString();
        }
    }
}
