using System;
using KestuEngine;
using KestuEngine.Animations;
using KestuEngine.Experimental.Animations;
using KestuEngine.Playables;

namespace KestuTest
{
    // The animator as scripts drive it: parameters by hash and by name, the parameter records,
    // state-machine behaviours and the typed animation playables. The animators play the host's
    // controller (the trigger "Jump", the bool "Grounded", default true, and the float "Speed",
    // default 0.5); the name hash is the engine's own.
    public class AnimatorTests
    {
        class PlainStateBehaviour : StateMachineBehaviour {}

        static Animator NewAnimator(bool withController)
        {
            Animator animator = new GameObject("Animated").AddComponent<Animator>();
            if (withController)
                animator.runtimeAnimatorController = AnimatorHost.NewAnimatorController();
            return animator;
        }

        [TestCase(null, 0)]
        [TestCase("", 0)]
        [TestCase("abc", 891568578)]
        [TestCase("ab\u0000c", -1635563411)]
        [TestCase("Jump", 125937960)]
        [TestCase("x", -1931733373)]
        [TestCase("K\u00e9ll\u20ac", -2085484591)]
        public void NamesHashToTheirCrc(string name, int hash)
        {
            Assert.AreEqual(hash, Animator.StringToHash(name));
        }

        [Test]
        public void ANamedTriggerReachesTheNativeSideAsItsHash()
        {
            Animator animator = NewAnimator(true);
            int jump = Animator.StringToHash("Jump");
            Assert.IsFalse(animator.GetBool(jump));
            animator.SetTrigger("Jump");
            Assert.IsTrue(animator.GetBool(jump));
            animator.ResetTrigger(jump);
            Assert.IsFalse(animator.GetBool(jump));
            animator.SetTrigger(jump);
            Assert.IsTrue(animator.GetBool(jump));
            animator.ResetTrigger("Jump");
            Assert.IsFalse(animator.GetBool(jump));
            animator.SetTrigger("x");
            animator.ResetTrigger(Animator.StringToHash("x"));
            Assert.LogIsEmpty();
        }

        // Bools and triggers take each other's writes; a float write to a bool, or any write to a
        // name the controller lacks, changes nothing and raises nothing.
        [Test]
        public void BoolsAndTriggersShareWritesOtherKindsAreKept()
        {
            Animator animator = NewAnimator(true);
            int jump = Animator.StringToHash("Jump"), grounded = Animator.StringToHash("Grounded");
            animator.SetBool(jump, true);
            Assert.IsTrue(animator.GetBool(jump));
            animator.ResetTrigger(jump);
            animator.SetTrigger(grounded);
            Assert.IsTrue(animator.GetBool(grounded));
            animator.SetFloat(grounded, 0.0f);
            Assert.IsTrue(animator.GetBool(grounded));
            animator.SetFloat(Animator.StringToHash("Speed"), 0.25f);
            animator.SetFloat(7, 0.25f);
            animator.SetBool(8, true);
            Assert.LogIsEmpty();
            // Playing a state or a layer the controller lacks only warns.
            animator.Play(9);
            Assert.LogContains("Animator.GotoState: State could not be found");
            animator.Play(9, 2);
            Assert.LogContains("Invalid Layer Index '2'");
            Assert.IsTrue(animator.hasBoundPlayables);
        }

        [Test]
        public void WithoutAControllerNothingIsSetOrListed()
        {
            Animator animator = NewAnimator(true);
            int grounded = Animator.StringToHash("Grounded");
            animator.SetBool(grounded, false);
            animator.runtimeAnimatorController = null;
            Assert.IsFalse(animator.GetBool(grounded));
            Assert.AreEqual(0, animator.parameters.Length);
            animator.SetTrigger("Jump");
            // A new controller starts from its defaults.
            animator.runtimeAnimatorController = AnimatorHost.NewAnimatorController();
            Assert.IsTrue(animator.GetBool(grounded));
            Assert.LogIsEmpty();
        }

        [Test]
        public void ADestroyedAnimatorRaisesBeforeItsArguments()
        {
            Animator animator = NewAnimator(true);
            KestuEngine.Object.DestroyImmediate(animator);
            Assert.Throws<NullReferenceException>(() => animator.SetTrigger(1));
            Assert.Throws<NullReferenceException>(() => animator.GetBool(1));
            Assert.Throws<NullReferenceException>(() => { AnimatorControllerParameter[] p = animator.parameters; });
            Assert.Throws<NullReferenceException>(() => animator.InternalGetBehaviours(null));
            Assert.Throws<NullReferenceException>(() => new Animator().SetFloat(1, 0.0f));
        }

        [Test]
        public void AMissingParameterReadsFalseQuietly()
        {
            Animator animator = NewAnimator(true);
            int grounded = Animator.StringToHash("Grounded");
            Assert.IsFalse(animator.GetBool(Animator.StringToHash("Missing")));
            Assert.IsFalse(animator.GetBool(Animator.StringToHash("Jump")));
            Assert.IsTrue(animator.GetBool(grounded));
            animator.SetBool(grounded, false);
            Assert.IsFalse(animator.GetBool(grounded));
            animator.SetBool(grounded, true);
            Assert.LogIsEmpty();
        }

        [Test]
        public void ParametersAreNewRecordsEqualPairwise()
        {
            Animator animator = NewAnimator(true);
            AnimatorControllerParameter[] first = animator.parameters;
            AnimatorControllerParameter[] second = animator.parameters;
            Assert.AreNotSame(first, second);
            Assert.AreEqual(3, first.Length);
            for (int i = 0; i < first.Length; ++i)
            {
                Assert.AreNotSame(first[i], second[i]);
                Assert.IsTrue(first[i].Equals(second[i]));
                Assert.AreEqual(first[i].GetHashCode(), second[i].GetHashCode());
            }
            Assert.AreEqual("Jump", first[0].name);
            Assert.AreEqual(AnimatorControllerParameterType.Trigger, first[0].type);
            Assert.AreEqual(125937960, first[0].nameHash);
            Assert.IsTrue(first[1].m_DefaultBool);
            Assert.AreEqual(0.5f, first[2].m_DefaultFloat);
            Assert.AreEqual(AnimatorControllerParameterType.Float, first[2].type);
        }

        [Test]
        public void ParameterEqualityComparesEveryField()
        {
            AnimatorControllerParameter parameter = new AnimatorControllerParameter();
            Assert.AreEqual("", parameter.name);
            AnimatorControllerParameter other = new AnimatorControllerParameter();
            Assert.IsTrue(parameter.Equals(other));
            other.m_DefaultBool = true;
            Assert.IsFalse(parameter.Equals(other));
            Assert.IsFalse(parameter.Equals("") || parameter.Equals(null));

            AnimatorControllerParameter notANumber = new AnimatorControllerParameter();
            notANumber.m_DefaultFloat = float.NaN;
            Assert.IsFalse(notANumber.Equals(notANumber));

            parameter.m_Name = null;
            Assert.Throws<NullReferenceException>(() => parameter.GetHashCode());
        }

        [Test]
        public void BehavioursComeTypedAndANullTypeIsRefused()
        {
            Animator animator = NewAnimator(true);
            PlainStateBehaviour[] behaviours = animator.GetBehaviours<PlainStateBehaviour>();
            Assert.AreEqual(0, behaviours.Length);
            Assert.AreEqual("type", Assert.Throws<ArgumentNullException>(() => animator.InternalGetBehaviours(null)).ParamName);
        }

        [Test]
        public void TheBaseStateCallbacksDoNothing()
        {
            PlainStateBehaviour behaviour = ScriptableObject.CreateInstance<PlainStateBehaviour>();
            AnimatorStateInfo info = new AnimatorStateInfo();
            AnimatorControllerPlayable controller = AnimatorControllerPlayable.Null;
            behaviour.OnStateEnter(null, info, 0);
            behaviour.OnStateUpdate(null, info, 0);
            behaviour.OnStateExit(null, info, 0);
            behaviour.OnStateMove(null, info, 0);
            behaviour.OnStateIK(null, info, 0);
            behaviour.OnStateMachineEnter(null, 0);
            behaviour.OnStateMachineExit(null, 0);
            behaviour.OnStateEnter(null, info, 0, controller);
            behaviour.OnStateUpdate(null, info, 0, controller);
            behaviour.OnStateExit(null, info, 0, controller);
            behaviour.OnStateMove(null, info, 0, controller);
            behaviour.OnStateIK(null, info, 0, controller);
            behaviour.OnStateMachineEnter(null, 0, controller);
            behaviour.OnStateMachineExit(null, 0, controller);
            Assert.AreEqual(new string[0], Fake.Calls());
            Assert.LogIsEmpty();
            KestuEngine.Object.DestroyImmediate(behaviour);
        }

        [Test]
        public void AnInvalidatedOverrideCallsItsCallback()
        {
            int calls = 0;
            AnimatorOverrideController controller = (AnimatorOverrideController)Activator.CreateInstance(typeof(AnimatorOverrideController), true);
            AnimatorOverrideController.OnInvalidateOverrideController(controller);
            controller.invalidated = () => ++calls;
            AnimatorOverrideController.OnInvalidateOverrideController(controller);
            Assert.AreEqual(1, calls);
            Assert.Throws<NullReferenceException>(() => AnimatorOverrideController.OnInvalidateOverrideController(null));
        }

        [Test]
        public void EveryPlayableFromTheNullHandleIsItsNullInstance()
        {
            Assert.IsTrue(new AnimationLayerMixerPlayable(PlayableHandle.Null).Equals(AnimationLayerMixerPlayable.nullInstance));
            Assert.IsTrue(new AnimationMixerPlayable(PlayableHandle.Null).Equals(AnimationMixerPlayable.nullInstance));
            Assert.IsTrue(new AnimationMotionXToDeltaPlayable(PlayableHandle.Null).Equals(AnimationMotionXToDeltaPlayable.nullInstance));
            Assert.IsTrue(new AnimationOffsetPlayable(PlayableHandle.Null).Equals(AnimationOffsetPlayable.nullInstance));
            Assert.IsTrue(new AnimationPosePlayable(PlayableHandle.Null).Equals(AnimationPosePlayable.nullInstance));
            Assert.IsTrue(new AnimationRemoveScalePlayable(PlayableHandle.Null).Equals(AnimationRemoveScalePlayable.nullInstance));
            Assert.IsTrue(new AnimationScriptPlayable(PlayableHandle.Null).Equals(AnimationScriptPlayable.nullInstance));
            Assert.IsTrue(new AnimatorControllerPlayable(PlayableHandle.Null).Equals(AnimatorControllerPlayable.nullInstance));
            Assert.IsTrue(AnimatorControllerPlayable.Null.GetHandle() == PlayableHandle.Null);
            Assert.IsTrue(default(AnimationClipPlayable).GetHandle() == PlayableHandle.Null);
        }

        [Test]
        public void PlayablesRefuseAHandleOfAnotherType()
        {
            PlayableHandle clip, mixer, layerMixer;
            Engine.NewPlayable(0, out clip);
            Engine.NewPlayable(1, out mixer);
            Engine.NewPlayable(2, out layerMixer);
            Assert.IsTrue(layerMixer.GetPlayableType() == typeof(AnimationLayerMixerPlayable));
            Assert.IsTrue(clip.GetPlayableType() == typeof(AnimationClipPlayable));
            Assert.IsTrue(new AnimationMixerPlayable(mixer).GetHandle() == mixer);
            Assert.IsTrue(new AnimationLayerMixerPlayable(layerMixer).GetHandle() == layerMixer);
            Assert.Throws<InvalidCastException>(() => new AnimationMixerPlayable(layerMixer));
            Assert.Throws<InvalidCastException>(() => new AnimationLayerMixerPlayable(mixer));
            Assert.Throws<InvalidCastException>(() => new AnimationOffsetPlayable(clip));
            Assert.Throws<InvalidCastException>(() => new AnimationScriptPlayable(clip));
            Assert.Throws<InvalidCastException>(() => new AnimatorControllerPlayable(mixer));
        }

        [Test]
        public void AControllerHandleIsSetOnce()
        {
            PlayableHandle first, second;
            Engine.NewPlayable(3, out first);
            Engine.NewPlayable(3, out second);
            AnimatorControllerPlayable controller = new AnimatorControllerPlayable(PlayableHandle.Null);
            controller.SetHandle(first);
            Assert.Throws<InvalidOperationException>(() => controller.SetHandle(second));
            Assert.IsTrue(controller.GetHandle() == first);
            Assert.IsTrue(new AnimatorControllerPlayable(second).GetHandle() == second);
        }
    }

    // The test host's controller asset for the animator tests.
    static class AnimatorHost
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern RuntimeAnimatorController NewAnimatorController();
    }
}
