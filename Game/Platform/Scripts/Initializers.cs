using System;
using System.Collections;
using KestuEngine;

namespace Platform
{
    public abstract class InitializerBase : ScriptableObject, IInitializer
    {
        public string Name { get { return GetType().Name; } }

        public abstract IEnumerator Initialize();

        public abstract Action Completion();

        // Every initializer type hands out one empty completion action of its own, made on first
        // use (a method group makes a new delegate each time, where a lambda would be shared).
        protected static Action EmptyCompletion(ref Action cached)
        {
            if (cached == null)
                cached = new Action(Nothing);
            return cached;
        }

        static void Nothing() {}
    }
}

namespace Platform.Native
{
    [CreateAssetMenu(menuName = "Platform/Native/InitializerPlatform")]
    public class InitializerPlatform : PlatformSelector<IInitializer>, IInitializer
    {
        [SerializeField] InitializerReference defaultValue;
        [SerializeField] InitializerReference hostValue;
        [SerializeField] InitializerReference androidValue;
        [SerializeField] InitializerReference iosValue;

        protected override Reference<IInitializer> DefaultValue { get { return defaultValue; } }
        protected override Reference<IInitializer> HostValue { get { return hostValue; } }
        protected override Reference<IInitializer> AndroidValue { get { return androidValue; } }
        protected override Reference<IInitializer> IosValue { get { return iosValue; } }

        public IEnumerator Initialize() { return Target.Value.Initialize(); }
        public Action Completion() { return Target.Value.Completion(); }
    }
}

namespace Platform.Null
{
    [CreateAssetMenu(menuName = "Platform/Null/Initializer")]
    public class Initializer : InitializerBase
    {
        [SerializeField] float delaySeconds;

        static Action completion;

        public override IEnumerator Initialize()
        {
            if (delaySeconds > 0f)
                yield return new WaitForSecondsRealtime(delaySeconds);
        }

        public override Action Completion() { return EmptyCompletion(ref completion); }
    }
}
