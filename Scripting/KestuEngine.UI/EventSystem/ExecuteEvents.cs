using System;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // Sends a UI event to the components of a game object that handle its kind (T), or to the
    // nearest game object up the hierarchy that has any. Temporary lists come from pools, so a
    // send in the steady state allocates nothing.
    public static partial class ExecuteEvents
    {
        public delegate void EventFunction<T1>(T1 handler, EventArgsBase eventData);

        static readonly RecyclePool<List<IEventSystemHandler>> s_HandlerListPool = new RecyclePool<List<IEventSystemHandler>>(null, ClearHandlers);

        static void ClearHandlers(List<IEventSystemHandler> list)
        {
            list.Clear();
        }

        // The event data as T; data of another class is an argument error (null data a
        // null-reference one).
        public static T ValidateEventData<T>(EventArgsBase data) where T : class
        {
            if ((data as T) == null)
                throw new ArgumentException(string.Format(UITexts.InvalidEventData, data.GetType(), typeof(T)));
            return data as T;
        }

        // Every handler runs even when one raises: each exception is logged against its handler.
        // True when the target had at least one handler, failing ones included.
        public static bool Execute<T>(GameObject target, EventArgsBase eventData, EventFunction<T> functor) where T : IEventSystemHandler
        {
            List<IEventSystemHandler> internalHandlers = s_HandlerListPool.Get();
            GetEventList<T>(target, internalHandlers);
            for (int i = 0; i < internalHandlers.Count; i++)
            {
                T arg;
                try
                {
                    arg = (T)internalHandlers[i];
                }
                catch (Exception e)
                {
                    IEventSystemHandler found = internalHandlers[i];
                    Debug.LogException(new Exception(string.Format(UITexts.HandlerTypeMismatch, typeof(T).Name, found.GetType().Name), e), found as Object);
                    continue;
                }
                try
                {
                    functor(arg, eventData);
                }
                catch (Exception e)
                {
                    Debug.LogException(e, internalHandlers[i] as Object);
                }
            }
            int handlerCount = internalHandlers.Count;
            s_HandlerListPool.Release(internalHandlers);
            return handlerCount > 0;
        }

        // The first game object from the root upwards that handled the event; none above it hears
        // of it. Each walk has a chain of its own from the pool: a handler that sends upwards again
        // leaves the outer walk intact.
        public static GameObject ExecuteHierarchy<T>(GameObject root, EventArgsBase eventData, EventFunction<T> callbackFunction)
            where T : IEventSystemHandler
        {
            List<Transform> chain = TempListPool<Transform>.Get();
            GetEventChain(root, chain);
            GameObject handled = null;
            for (int i = 0; i < chain.Count; i++)
            {
                Transform transform = chain[i];
                if (Execute(transform.gameObject, eventData, callbackFunction))
                {
                    handled = transform.gameObject;
                    break;
                }
            }
            TempListPool<Transform>.Release(chain);
            return handled;
        }

        // The root's transform and then each ancestor, nearest first; empty for a null root.
        internal static void GetEventChain(GameObject root, IList<Transform> eventChain)
        {
            eventChain.Clear();
            if (root == null)
                return;
            Transform t = root.transform;
            while (t != null)
            {
                eventChain.Add(t);
                t = t.parent;
            }
        }

        internal static bool ShouldSendToComponent<T>(Component component) where T : IEventSystemHandler
        {
            if (!(component is T))
                return false;
            var behaviour = component as Behaviour;
            if (behaviour != null)
                return behaviour.isActiveAndEnabled;
            return true;
        }

        // The handlers of kind T on the game object, in component order: behaviours only when
        // they are enabled and active. Nothing for a null or inactive game object.
        internal static void GetEventList<T>(GameObject go, IList<IEventSystemHandler> results) where T : IEventSystemHandler
        {
            if (results == null)
                throw new ArgumentException(UITexts.NullResultList, UITexts.NullResultListParameter);
            if (go == null || !go.activeInHierarchy)
                return;
            List<Component> components = TempListPool<Component>.Get();
            go.GetComponents(components);
            for (int i = 0; i < components.Count; i++)
            {
                if (!ShouldSendToComponent<T>(components[i]))
                    continue;
                results.Add(components[i] as IEventSystemHandler);
            }
            TempListPool<Component>.Release(components);
        }

        public static bool CanHandleEvent<T>(GameObject go) where T : IEventSystemHandler
        {
            List<IEventSystemHandler> internalHandlers = s_HandlerListPool.Get();
            GetEventList<T>(go, internalHandlers);
            int handlerCount = internalHandlers.Count;
            s_HandlerListPool.Release(internalHandlers);
            return handlerCount != 0;
        }

        // The game object of the nearest transform from the root upwards that handles T.
        public static GameObject GetEventHandler<T>(GameObject root) where T : IEventSystemHandler
        {
            if (root == null)
                return null;
            Transform t = root.transform;
            while (t != null)
            {
                if (CanHandleEvent<T>(t.gameObject))
                    return t.gameObject;
                t = t.parent;
            }
            return null;
        }
    }
}
