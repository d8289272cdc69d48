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
            if (klass == null)
                return null;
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

        // 2: runs in edit mode and in prefab editing; 1: runs in edit mode; 0: play mode only.
        public static int CheckIsEditorScript(Type klass)
        {
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                if (klass.IsDefined(typeof(ExecuteAlways), false))
                    return 2;
                if (klass.IsDefined(typeof(ExecuteInEditMode), false))
                    return 1;
                klass = klass.BaseType;
            }
            return 0;
        }

        public static int GetDefaultExecutionOrderFor(Type klass)
        {
            DefaultExecutionOrder attribute = GetCustomAttributeOfType<DefaultExecutionOrder>(klass);
            return attribute == null ? 0 : attribute.order;
        }

        static T GetCustomAttributeOfType<T>(Type klass) where T : Attribute
        {
            if (klass == null)
                return null;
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

namespace KestuEngine
{
    // A script whose messages also run in edit mode.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class ExecuteInEditMode : Attribute
    {
    }

    // A script whose messages run in edit mode and while a prefab is edited.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class ExecuteAlways : Attribute
    {
    }

    // Marks scripting classes that extend a native class.
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class ExtensionOfNativeClassAttribute : Attribute
    {
    }

    // Vertical space before a field in the inspector.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = true)]
    public class SpacingAttribute : PropertyAttribute
    {
        public readonly float height;

        public SpacingAttribute()
        {
            height = 8;
        }

        public SpacingAttribute(float height)
        {
            this.height = height;
        }
    }
}
