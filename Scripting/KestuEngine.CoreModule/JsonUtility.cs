using System;
using System.Runtime.CompilerServices;
using KestuEngine.Bindings;

namespace KestuEngine
{
    // Objects to and from JSON text, field by field, by the same rules as serialized script fields.
    public static class JsonUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        [SerializationSafe]
        private static extern string ToJsonInternal(object obj, bool prettyPrint);

        [MethodImpl(MethodImplOptions.InternalCall)]
        [SerializationSafe]
        private static extern object FromJsonInternal(string json, object objectToOverwrite, Type type);

        public static string ToJson(object obj)
        {
            return ToJson(obj, false);
        }

        public static string ToJson(object obj, bool prettyPrint)
        {
            if (obj == null)
                return "";
            CheckConvertible(obj);
            return ToJsonInternal(obj, prettyPrint);
        }

        public static T FromJson<T>(string json)
        {
            return (T)FromJson(json, typeof(T));
        }

        public static object FromJson(string json, Type type)
        {
            if (type == null)
                throw new ArgumentNullException("type");
            if (type.IsAbstract || type.IsSubclassOf(typeof(Object)))
                throw new ArgumentException("Cannot deserialize JSON to new instances of type '" + type.Name + ".'");
            return FromJsonInternal(json, null, type);
        }

        public static void FromJsonOverwrite(string json, object objectToOverwrite)
        {
            if (string.IsNullOrEmpty(json))
                return;
            if (objectToOverwrite == null)
                throw new ArgumentNullException("objectToOverwrite");
            CheckConvertible(objectToOverwrite);
            FromJsonInternal(json, objectToOverwrite, objectToOverwrite.GetType());
        }

        // Engine objects other than script behaviours and script assets have no script fields.
        static void CheckConvertible(object obj)
        {
            Object engineObject = obj as Object;
            if (engineObject != null && !(engineObject is MonoBehaviour) && !(engineObject is ScriptableObject))
                throw new ArgumentException("JsonUtility.ToJson does not support engine types.");
        }
    }
}
