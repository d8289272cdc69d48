using System;
using System.Linq;
using KestuEngine;
using KestuEngine.Experimental.Playables;
using KestuEngine.Playables;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Playable handles, the playables that wrap them, playable assets and property names.
    public class PlayableTests
    {
        class CountingAsset : PlayableAsset
        {
            public int created;

            public override Playable CreatePlayable(PlayableGraph graph, GameObject owner)
            {
                ++created;
                return new Playable(Handle(new IntPtr(0x40), 2));
            }
        }

        static PlayableHandle Handle(IntPtr node, int version)
        {
            PlayableHandle handle = new PlayableHandle();
            handle.m_Handle = node;
            handle.m_Version = version;
            return handle;
        }

        [Test]
        public void TheNullHandleIsTheDefaultAndInvalid()
        {
            Assert.IsTrue(PlayableHandle.Null == default(PlayableHandle));
            Assert.IsTrue(PlayableHandle.Null.Equals(default(PlayableHandle)));
            Assert.IsFalse(PlayableHandle.Null.IsValid());
            Assert.IsFalse(default(PlayableHandle).IsValid());
            Assert.IsTrue(PlayableOutputHandle.Null == default(PlayableOutputHandle));
            Assert.IsTrue(Playable.Null.Equals(new Playable(default(PlayableHandle))));
            Assert.IsTrue(PlayableOutput.Null.Equals(new PlayableOutput(default(PlayableOutputHandle))));
        }

        [Test]
        public void HandlesNeedTheSameNodeAndVersion()
        {
            PlayableHandle three = Handle(new IntPtr(0x1000), 3);
            PlayableHandle four = Handle(new IntPtr(0x1000), 4);
            Assert.IsFalse(three == four);
            Assert.IsTrue(three != four);
            Assert.IsFalse(three.Equals(four));
            Assert.IsFalse(three.GetHashCode() == four.GetHashCode());
            Assert.AreEqual(new IntPtr(0x1000).GetHashCode() ^ 3, three.GetHashCode());
            Assert.IsFalse(three == Handle(new IntPtr(0x2000), 3));
            Assert.IsTrue(three.Equals((object)Handle(new IntPtr(0x1000), 3)));
            Assert.IsFalse(new Playable(three).Equals(new Playable(four)));
            Assert.IsTrue(new Playable(three).Equals(new Playable(three)));
        }

        [Test]
        public void HandlesEqualOnlyBoxedHandlesOfTheirOwnType()
        {
            PlayableOutputHandle output = new PlayableOutputHandle();
            Assert.IsFalse(PlayableHandle.Null.Equals((object)output));
            Assert.IsFalse(PlayableHandle.Null.Equals(null));
            Assert.IsFalse(output.Equals((object)PlayableHandle.Null));
            Assert.IsTrue(output.Equals((object)PlayableOutputHandle.Null));
        }

        [Test]
        public void ExperimentalPlayablesCompareTheirHandles()
        {
            Assert.IsTrue(default(CameraPlayable).Equals(default(CameraPlayable)));
            Assert.IsTrue(default(MaterialEffectPlayable).GetHandle() == PlayableHandle.Null);
            Assert.IsTrue(default(TextureMixerPlayable).Equals(default(TextureMixerPlayable)));
        }

        [Test]
        public void AnAssetLastsForeverAndHasNoOutputs()
        {
            CountingAsset asset = ScriptableObject.CreateInstance<CountingAsset>();
            Assert.IsTrue(double.IsPositiveInfinity(asset.duration));
            Assert.AreEqual(0, asset.outputs.Count());
            Assert.AreSame(PlayableBinding.None, asset.outputs);
            Object.DestroyImmediate(asset);
        }

        [Test]
        public unsafe void TheNativeCallbacksWriteThroughTheirAddress()
        {
            CountingAsset asset = ScriptableObject.CreateInstance<CountingAsset>();
            Playable result = Playable.Null;
            PlayableAsset.Internal_CreatePlayable(asset, default(PlayableGraph), null, new IntPtr(&result));
            Assert.AreEqual(1, asset.created);
            Assert.IsTrue(result.GetHandle() == Handle(new IntPtr(0x40), 2));

            double duration = 0;
            PlayableAsset.Internal_GetPlayableAssetDuration(asset, new IntPtr(&duration));
            Assert.IsTrue(double.IsPositiveInfinity(duration));

            Object.DestroyImmediate(asset);
            PlayableAsset.Internal_CreatePlayable(asset, default(PlayableGraph), null, new IntPtr(&result));
            Assert.AreEqual(1, asset.created);
            Assert.IsTrue(result.Equals(Playable.Null));
            PlayableAsset.Internal_CreatePlayable(null, default(PlayableGraph), null, new IntPtr(&result));
            Assert.IsTrue(result.Equals(Playable.Null));
        }

        [Test]
        public void PropertyNamesAreTheirIds()
        {
            PropertyName jump = new PropertyName("Jump");
            Assert.IsTrue(jump == new PropertyName("Jump"));
            Assert.IsTrue(jump.Equals((object)new PropertyName("Jump")));
            Assert.IsFalse(jump.Equals((object)jump.GetHashCode()));
            Assert.IsFalse(jump.Equals(null));
            Assert.IsTrue(jump == new PropertyName(jump.GetHashCode()));
            PropertyName fromInt = 7;
            Assert.AreEqual(7, fromInt.GetHashCode());
            PropertyName fromString = "Jump";
            Assert.IsTrue(fromString == jump && !(fromString != jump));
            Assert.IsTrue(new PropertyName(jump).Equals(jump));
            Assert.IsTrue(jump.ToString().Contains(jump.GetHashCode().ToString()));
        }

        [Test]
        public void BehavioursCloneMemberwise()
        {
            PlayableBehaviour behaviour = new PlayableBehaviour();
            behaviour.OnGraphStart(Playable.Null);
            behaviour.ProcessFrame(Playable.Null, default(BehaviourFrameInfo), null);
            object clone = behaviour.Clone();
            Assert.IsFalse(ReferenceEquals(behaviour, clone));
            Assert.IsTrue(clone is PlayableBehaviour);
        }
    }

    public partial class ManagedLayoutGuard
    {
        [Test]
        public unsafe void PlayableValueSizes()
        {
            Assert.AreEqual(16, sizeof(PlayableHandle));
            Assert.AreEqual(16, sizeof(PlayableOutputHandle));
            Assert.AreEqual(16, sizeof(Playable));
            Assert.AreEqual(64, sizeof(BehaviourFrameInfo));
            Assert.AreEqual(4, sizeof(PropertyName));
        }
    }
}
