using System;

namespace KestuEngine
{
    // A private field carrying it is serialized.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class SerializeField : Attribute
    {
    }

    // Every field the marked class declares is serialized, private ones included.
    [AttributeUsage(AttributeTargets.Class, Inherited = false, AllowMultiple = false)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }

    // A serialized field the inspector does not show.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class HideInInspector : Attribute
    {
    }

    // The documentation page of a component class.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = false)]
    public sealed class HelpURLAttribute : Attribute
    {
        readonly string m_Url;

        public HelpURLAttribute(string url)
        {
            m_Url = url;
        }

        public string URL
        {
            get { return m_Url; }
        }
    }

    // The range a numeric field's inspector slider covers.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class RangeAttribute : PropertyAttribute
    {
        public readonly float min;
        public readonly float max;

        public RangeAttribute(float min, float max)
        {
            this.min = min;
            this.max = max;
        }
    }

    // Called around the serialization of an object's fields.
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}

namespace KestuEngine.Serialization
{
    // An earlier name of the field: stored data under that name still fills it. A field may
    // carry several.
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true, Inherited = false)]
    public sealed class FormerlySerializedAsAttribute : Attribute
    {
        readonly string m_oldName;

        public FormerlySerializedAsAttribute(string oldName)
        {
            m_oldName = oldName;
        }

        public string oldName
        {
            get { return m_oldName; }
        }
    }
}
