using System;
using System.Collections;
using System.Reflection;

namespace KestuEngine.Internal
{
    // The default of an optional parameter of the interface, as its source text ("0.0F",
    // "Mathf.Infinity"). Equal to another one with the same text.
    [AttributeUsage(AttributeTargets.Parameter | AttributeTargets.GenericParameter)]
    public class DefaultValueAttribute : Attribute
    {
        readonly string DefaultValue;

        public DefaultValueAttribute(string value)
        {
            DefaultValue = value;
        }

        public object Value
        {
            get { return DefaultValue; }
        }

        public override bool Equals(object obj)
        {
            DefaultValueAttribute other = obj as DefaultValueAttribute;
            if (other == null)
                return false;
            if (DefaultValue == null)
                return other.Value == null;
            return DefaultValue.Equals(other.Value);
        }

        public override int GetHashCode()
        {
            if (DefaultValue == null)
                return base.GetHashCode();
            return DefaultValue.GetHashCode();
        }
    }

    // A member the documentation leaves out.
    [AttributeUsage(AttributeTargets.Constructor | AttributeTargets.Method | AttributeTargets.Property | AttributeTargets.Field)]
    public class ExcludeFromDocsAttribute : Attribute
    {
    }
}

namespace KestuEngine
{
    // When the engine calls a static method marked with it: after the first scene's objects were
    // loaded and awakened, or before they are awakened.
    public enum RuntimeInitializeLoadType
    {
        AfterSceneLoad = 0,
        BeforeSceneLoad = 1,
    }

    // A static method the engine's initialise-on-load manager calls at start-up.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public class RuntimeInitializeOnLoadMethodAttribute : Attribute
    {
        RuntimeInitializeLoadType m_LoadType;

        public RuntimeInitializeOnLoadMethodAttribute()
        {
            m_LoadType = RuntimeInitializeLoadType.AfterSceneLoad;
        }

        public RuntimeInitializeOnLoadMethodAttribute(RuntimeInitializeLoadType loadType)
        {
            m_LoadType = loadType;
        }

        public RuntimeInitializeLoadType loadType
        {
            get { return m_LoadType; }
            set { m_LoadType = value; }
        }
    }
}

namespace KestuEngineInternal
{
    // How a tool infers the result type of a generic-looking engine query from its arguments.
    public enum TypeInferenceRules
    {
        TypeNamedByFirstArgument = 0,
        TypeNamedBySecondArgument = 1,
        ArrayOfTypeNamedByFirstArgument = 2,
        TypeOfFirstArgument = 3,
    }

    [AttributeUsage(AttributeTargets.Method)]
    public class TypeInferenceRuleAttribute : Attribute
    {
        readonly string m_Rule;

        public TypeInferenceRuleAttribute(TypeInferenceRules rule) : this(rule.ToString())
        {
        }

        public TypeInferenceRuleAttribute(string rule)
        {
            m_Rule = rule;
        }

        public override string ToString()
        {
            return m_Rule;
        }
    }

    // The immediate-mode GUI's stack: the runtime's stack, starting empty.
    public class GenericStack : Stack
    {
        public GenericStack()
        {
        }
    }

    public static class DelegateUtility
    {
        // A delegate of the type for a static method; a method that does not fit raises the
        // runtime's argument exception.
        public static Delegate CreateDelegate(Type type, MethodInfo method)
        {
            return Delegate.CreateDelegate(type, null, method, true);
        }
    }
}
