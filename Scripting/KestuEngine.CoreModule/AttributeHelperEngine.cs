using System;
using System.Collections.Generic;

namespace KestuEngine
{
    // Answers the native side's questions about a script class from its attributes. Every walk
    // goes from the class to its base classes and stops before MonoBehaviour.
    internal class AttributeHelperEngine
    {
        public static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type result = null;
            while (type != null && type != typeof(MonoBehaviour))
            {
                if (Attribute.IsDefined(type, typeof(DisallowMultipleComponent), false))
                    result = type;
                type = type.BaseType;
            }
            return result;
        }

        public static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                RequiredComponentAttribute[] attributes = (RequiredComponentAttribute[])klass.GetCustomAttributes(typeof(RequiredComponentAttribute), false);
                Type baseType = klass.BaseType;
                foreach (RequiredComponentAttribute attribute in attributes)
                {
                    if (required == null && attributes.Length == 1 && baseType == typeof(MonoBehaviour))
                        return new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 };
                    if (required == null)
                        required = new List<Type>();
                    if (attribute.m_Type0 != null)
                        required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        required.Add(attribute.m_Type2);
                }
                klass = baseType;
            }
            return required == null ? null : required.ToArray();
        }

        // A player holds no editor scripts.
        public static bool CheckIsEditorScript(Type klass)
        {
            return false;
        }

        public static int GetDefaultExecutionOrderFor(Type klass)
        {
            DefaultExecutionOrder attribute = GetCustomAttributeOfType<DefaultExecutionOrder>(klass);
            return attribute == null ? 0 : attribute.order;
        }

        static T GetCustomAttributeOfType<T>(Type klass) where T : Attribute
        {
            object[] attributes = klass.GetCustomAttributes(typeof(T), true);
            return attributes.Length != 0 ? (T)attributes[0] : null;
        }
    }

    // Names the components a component class needs on the same game object.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequiredComponentAttribute : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequiredComponentAttribute(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }

        public RequiredComponentAttribute(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }
    }
}
