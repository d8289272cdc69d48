using System;
using System.Reflection;

namespace KestuEngine
{
    // The displays an OnGUI method draws on, as a mask: bit n for display n. Without it OnGUI sees
    // display 0 only.
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute(int displayMask)
        {
            this.displayMask = displayMask;
        }

        // The display mask the method's first GUITargetAttribute gives; -1 without one (and for a
        // missing method).
        internal static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            MethodInfo method = klass.GetMethod(methodName, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            if (method == null)
                return -1;
            object[] attributes = method.GetCustomAttributes(true);
            for (int i = 0; i < attributes.Length; ++i)
            {
                if (attributes[i].GetType() == typeof(GUITargetAttribute))
                    return ((GUITargetAttribute)attributes[i]).displayMask;
            }
            return -1;
        }
    }
}
