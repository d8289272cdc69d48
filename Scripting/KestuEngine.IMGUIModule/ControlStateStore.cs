using System;
using System.Collections.Generic;

namespace KestuEngine
{
    // One state object per control ID, kept for the life of the domain.
    internal static class ControlStateStore
    {
        static readonly Dictionary<int, object> s_StateObjects;

        static ControlStateStore()
        {
            s_StateObjects = new Dictionary<int, object>();
        }

        // The stored object when its type is exactly t; otherwise a new t (default constructor)
        // replaces it.
        internal static object StateForControl(Type t, int controlID)
        {
            object state;
            if (s_StateObjects.TryGetValue(controlID, out state) && state != null && state.GetType() == t)
                return state;
            state = Activator.CreateInstance(t);
            s_StateObjects[controlID] = state;
            return state;
        }
    }
}
