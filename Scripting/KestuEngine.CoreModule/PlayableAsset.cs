using System;
using System.Collections.Generic;

namespace KestuEngine.Playables
{
    // The native graph calls a behaviour through these eight operations, found by name when the
    // core class table is built.
    public interface IPlayableBehaviour
    {
        void OnGraphStart(Playable playable);
        void OnGraphStop(Playable playable);
        void OnPlayableCreate(Playable playable);
        void OnPlayableDestroy(Playable playable);
        void OnBehaviourPlay(Playable playable, BehaviourFrameInfo info);
        void OnBehaviourPause(Playable playable, BehaviourFrameInfo info);
        void PrepareFrame(Playable playable, BehaviourFrameInfo info);
        void ProcessFrame(Playable playable, BehaviourFrameInfo info, object playerData);
    }

    // A script's playable logic; every operation is empty until a script overrides it.
    public class PlayableBehaviour : IPlayableBehaviour, ICloneable
    {
        public virtual void OnGraphStart(Playable playable) {}
        public virtual void OnGraphStop(Playable playable) {}
        public virtual void OnPlayableCreate(Playable playable) {}
        public virtual void OnPlayableDestroy(Playable playable) {}
        public virtual void OnBehaviourPlay(Playable playable, BehaviourFrameInfo info) {}
        public virtual void OnBehaviourPause(Playable playable, BehaviourFrameInfo info) {}
        public virtual void PrepareFrame(Playable playable, BehaviourFrameInfo info) {}
        public virtual void ProcessFrame(Playable playable, BehaviourFrameInfo info, object playerData) {}

        public virtual object Clone() { return MemberwiseClone(); }
    }

    // An asset that builds playables into a graph. The native side calls the two static
    // callbacks with the address of its result.
    public abstract class PlayableAsset : ScriptableObject
    {
        public abstract Playable CreatePlayable(PlayableGraph graph, GameObject owner);

        public virtual double duration { get { return PlayableBinding.DefaultDuration; } }

        public virtual IEnumerable<PlayableBinding> outputs { get { return PlayableBinding.None; } }

        // A destroyed asset builds nothing: the result is the null playable.
        internal static unsafe void Internal_CreatePlayable(PlayableAsset asset, PlayableGraph graph, GameObject go, IntPtr ptr)
        {
            Playable result = asset == null ? Playable.Null : asset.CreatePlayable(graph, go);
            *(Playable*)ptr.ToPointer() = result;
        }

        internal static unsafe void Internal_GetPlayableAssetDuration(PlayableAsset asset, IntPtr ptrToDouble)
        {
            *(double*)ptrToDouble.ToPointer() = asset.duration;
        }
    }
}
