using System;
using KestuEngine;

namespace Platform
{
    // A serialized pointer at a service asset; the typed view is recomputed after loading.
    [Serializable]
    public class Reference
    {
        [SerializeField] protected KestuEngine.Object target;

        public Type TargetType { get { return target.GetType(); } }

        public bool HasTarget { get { return target != null; } }
    }

    [Serializable]
    public class Reference<T> : Reference, IPlatformService, ISerializationCallbackReceiver where T : class, IPlatformService
    {
        [NonSerialized] T value;

        public T Value { get { return value; } set { this.value = value; } }

        public string Name { get { return value.Name; } }

        public T Validate()
        {
            T typed = target as T;
            if (typed == null)
                target = null;
            return typed;
        }

        public void Refresh()
        {
            value = target as T;
        }

        void ISerializationCallbackReceiver.OnBeforeSerialize() {}

        void ISerializationCallbackReceiver.OnAfterDeserialize()
        {
            Refresh();
        }
    }

    [Serializable] public class LoggerReference : Reference<ILogger> {}
    [Serializable] public class FileManagerReference : Reference<IFileManager> {}
    [Serializable] public class CloudStoreReference : Reference<ICloudStore> {}
    [Serializable] public class LocaleReference : Reference<ILocale> {}
    [Serializable] public class InitializerReference : Reference<IInitializer> {}
}
