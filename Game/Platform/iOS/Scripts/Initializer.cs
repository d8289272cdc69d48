using System;
using System.Collections;
using KestuEngine;

namespace Platform.iOS
{
    [CreateAssetMenu(menuName = "Platform/iOS/Initializer")]
    public class Initializer : InitializerBase
    {
        // Serialized with the asset; the start-up does not read it.
        [SerializeField] float delaySeconds = 3.0f;

        static Action completion;

        public override IEnumerator Initialize()
        {
            yield break;
        }

        public override Action Completion() { return EmptyCompletion(ref completion); }

        internal float DelaySeconds { get { return delaySeconds; } }
    }
}
