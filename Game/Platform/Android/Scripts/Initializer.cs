using System;
using System.Collections;
using KestuEngine;

namespace Platform.Android
{
    [CreateAssetMenu(menuName = "Platform/Android/Initializer")]
    public class Initializer : InitializerBase
    {
        static Action completion;

        public override IEnumerator Initialize()
        {
            yield break;
        }

        public override Action Completion() { return EmptyCompletion(ref completion); }
    }
}
