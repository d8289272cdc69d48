using System.Collections.Generic;

namespace KestuEngine.UI
{
    // Turns one frame of input into UI events. The event system of the same game object ticks
    // every module, lets one be active and has only that one process the frame.
    [RequiredComponent(typeof(EventSystem))]
    public abstract class UIInputModule : UIComponentBehaviour
    {
        const float kDefaultDeadZone = 0.6f;

        // Reused for every pointer read.
        protected List<RaycastResult> m_HitList = new List<RaycastResult>();
        MoveEventArgs m_MoveArgs;
        UIEventArgs m_EventArgs;
        EventSystem m_OwningSystem;
        UIInputSource m_InputSourceOverride;
        UIInputSource m_DefaultInputSource;

        protected EventSystem owningSystem
        {
            get { return m_OwningSystem; }
        }

        // Set, it takes the place of the default source.
        public UIInputSource inputSourceOverride
        {
            get { return m_InputSourceOverride; }
            set { m_InputSourceOverride = value; }
        }

        // The override when set; else the first source of this game object whose class is exactly
        // UIInputSource (a derived one counts only as an override), added when there is none.
        public UIInputSource inputSource
        {
            get
            {
                if (m_InputSourceOverride != null)
                    return m_InputSourceOverride;
                if (m_DefaultInputSource != null)
                    return m_DefaultInputSource;
                List<UIInputSource> sources = TempListPool<UIInputSource>.Get();
                GetComponents(sources);
                for (int i = 0; i < sources.Count; i++)
                {
                    if (sources[i] != null && sources[i].GetType() == typeof(UIInputSource))
                    {
                        m_DefaultInputSource = sources[i];
                        break;
                    }
                }
                TempListPool<UIInputSource>.Release(sources);
                if (m_DefaultInputSource == null)
                    m_DefaultInputSource = gameObject.AddComponent<UIInputSource>();
                return m_DefaultInputSource;
            }
        }

        public abstract void ProcessFrame();

        // The reusable move argument, reset, with the amount and its direction.
        protected virtual MoveEventArgs MakeMoveArgs(float x, float y, float deadZone)
        {
            if (m_MoveArgs == null)
                m_MoveArgs = new MoveEventArgs(m_OwningSystem);
            m_MoveArgs.ResetState();
            m_MoveArgs.moveAmount = new Vector2(x, y);
            m_MoveArgs.direction = DirectionOf(x, y, deadZone);
            return m_MoveArgs;
        }

        // The reusable plain argument, reset.
        protected virtual UIEventArgs MakeEventArgs()
        {
            if (m_EventArgs == null)
                m_EventArgs = new UIEventArgs(m_OwningSystem);
            m_EventArgs.ResetState();
            return m_EventArgs;
        }

        public virtual bool IsPointerOverObject(int pointerIdentifier)
        {
            return false;
        }

        public virtual bool WantsActivation()
        {
            return enabled && gameObject.activeInHierarchy;
        }

        public virtual void Deactivate()
        {
        }

        public virtual void Activate()
        {
        }

        public virtual void Tick()
        {
        }

        public virtual bool IsSupported()
        {
            return true;
        }

        // None inside the dead zone; otherwise along the longer axis, a tie going to the vertical.
        protected static NavigationDirection DirectionOf(float x, float y, float deadZone = kDefaultDeadZone)
        {
            if (x * x + y * y < deadZone * deadZone)
                return NavigationDirection.None;
            if (Mathf.Abs(x) > Mathf.Abs(y))
                return x > 0f ? NavigationDirection.Right : NavigationDirection.Left;
            return y > 0f ? NavigationDirection.Up : NavigationDirection.Down;
        }

        // The first hit on an object that still exists; the empty hit when there is none.
        protected static RaycastResult FirstValidHit(List<RaycastResult> hits)
        {
            for (int i = 0; i < hits.Count; i++)
            {
                if (hits[i].m_GameObject != null)
                    return hits[i];
            }
            return new RaycastResult();
        }

        // The nearest object that is both a or one of its ancestors and b or one of b's; null when
        // either is null or the two hierarchies do not meet.
        protected static GameObject CommonAncestor(GameObject a, GameObject b)
        {
            if (a == null || b == null)
                return null;
            for (Transform first = a.transform; first != null; first = first.parent)
            {
                for (Transform second = b.transform; second != null; second = second.parent)
                {
                    if (first == second)
                        return first.gameObject;
                }
            }
            return null;
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            m_OwningSystem = GetComponent<EventSystem>();
            if (m_OwningSystem != null)
                m_OwningSystem.RefreshModules();
        }

        protected override void OnDisable()
        {
            if (m_OwningSystem != null)
                m_OwningSystem.RefreshModules();
            base.OnDisable();
        }
    }
}
