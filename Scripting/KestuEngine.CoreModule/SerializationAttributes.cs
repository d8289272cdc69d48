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

    // Called around the serialization of an object's fields.
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}
