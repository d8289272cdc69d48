using System;
using System.Runtime.InteropServices;
using KestuEngine.Playables;

namespace KestuEngine.Animations
{
    // The animation playables: typed wrappers of a playable handle. A valid handle must be of
    // exactly the wrapper's playable type; an invalid one (the null handle among them) is kept
    // unchecked, so each type's null value never throws.
    static class PlayableTypeCheck
    {
        internal static PlayableHandle Checked<T>(PlayableHandle handle)
        {
            if (handle.IsValid() && !handle.IsPlayableOfType<T>())
                throw new InvalidCastException("Can't set handle: the playable is not an " + typeof(T).Name + ".");
            return handle;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationClipPlayable : IEquatable<AnimationClipPlayable>
    {
#pragma warning disable 0649
        PlayableHandle m_Handle;
#pragma warning restore 0649

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AnimationClipPlayable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationLayerMixerPlayable : IEquatable<AnimationLayerMixerPlayable>
    {
        PlayableHandle m_Handle;

        internal static readonly AnimationLayerMixerPlayable nullInstance = new AnimationLayerMixerPlayable(PlayableHandle.Null);

        public static AnimationLayerMixerPlayable Null { get { return nullInstance; } }

        internal AnimationLayerMixerPlayable(PlayableHandle handle)
        {
            m_Handle = PlayableTypeCheck.Checked<AnimationLayerMixerPlayable>(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AnimationLayerMixerPlayable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationMixerPlayable : IEquatable<AnimationMixerPlayable>
    {
        PlayableHandle m_Handle;

        internal static readonly AnimationMixerPlayable nullInstance = new AnimationMixerPlayable(PlayableHandle.Null);

        public static AnimationMixerPlayable Null { get { return nullInstance; } }

        internal AnimationMixerPlayable(PlayableHandle handle)
        {
            m_Handle = PlayableTypeCheck.Checked<AnimationMixerPlayable>(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AnimationMixerPlayable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationMotionXToDeltaPlayable : IEquatable<AnimationMotionXToDeltaPlayable>
    {
        PlayableHandle m_Handle;

        internal static readonly AnimationMotionXToDeltaPlayable nullInstance = new AnimationMotionXToDeltaPlayable(PlayableHandle.Null);

        public static AnimationMotionXToDeltaPlayable Null { get { return nullInstance; } }

        internal AnimationMotionXToDeltaPlayable(PlayableHandle handle)
        {
            m_Handle = PlayableTypeCheck.Checked<AnimationMotionXToDeltaPlayable>(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AnimationMotionXToDeltaPlayable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationOffsetPlayable : IEquatable<AnimationOffsetPlayable>
    {
        PlayableHandle m_Handle;

        internal static readonly AnimationOffsetPlayable nullInstance = new AnimationOffsetPlayable(PlayableHandle.Null);

        public static AnimationOffsetPlayable Null { get { return nullInstance; } }

        internal AnimationOffsetPlayable(PlayableHandle handle)
        {
            m_Handle = PlayableTypeCheck.Checked<AnimationOffsetPlayable>(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AnimationOffsetPlayable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationPosePlayable : IEquatable<AnimationPosePlayable>
    {
        PlayableHandle m_Handle;

        internal static readonly AnimationPosePlayable nullInstance = new AnimationPosePlayable(PlayableHandle.Null);

        public static AnimationPosePlayable Null { get { return nullInstance; } }

        internal AnimationPosePlayable(PlayableHandle handle)
        {
            m_Handle = PlayableTypeCheck.Checked<AnimationPosePlayable>(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AnimationPosePlayable other) { return GetHandle() == other.GetHandle(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationRemoveScalePlayable : IEquatable<AnimationRemoveScalePlayable>
    {
        PlayableHandle m_Handle;

        internal static readonly AnimationRemoveScalePlayable nullInstance = new AnimationRemoveScalePlayable(PlayableHandle.Null);

        public static AnimationRemoveScalePlayable Null { get { return nullInstance; } }

        internal AnimationRemoveScalePlayable(PlayableHandle handle)
        {
            m_Handle = PlayableTypeCheck.Checked<AnimationRemoveScalePlayable>(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AnimationRemoveScalePlayable other) { return GetHandle() == other.GetHandle(); }
    }

    // The playable of an animator's controller; its handle is set once.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorControllerPlayable : IEquatable<AnimatorControllerPlayable>
    {
        PlayableHandle m_Handle;

        internal static readonly AnimatorControllerPlayable nullInstance = new AnimatorControllerPlayable(PlayableHandle.Null);

        public static AnimatorControllerPlayable Null { get { return nullInstance; } }

        internal AnimatorControllerPlayable(PlayableHandle handle)
        {
            m_Handle = PlayableHandle.Null;
            SetHandle(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }

        public void SetHandle(PlayableHandle handle)
        {
            if (m_Handle.IsValid())
                throw new InvalidOperationException("Cannot call SetHandle on an AnimatorControllerPlayable that already holds a valid handle.");
            m_Handle = PlayableTypeCheck.Checked<AnimatorControllerPlayable>(handle);
        }

        public bool Equals(AnimatorControllerPlayable other) { return GetHandle() == other.GetHandle(); }
    }
}

namespace KestuEngine.Experimental.Animations
{

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationScriptPlayable : IEquatable<AnimationScriptPlayable>
    {
        PlayableHandle m_Handle;

        internal static readonly AnimationScriptPlayable nullInstance = new AnimationScriptPlayable(PlayableHandle.Null);

        public static AnimationScriptPlayable Null { get { return nullInstance; } }

        internal AnimationScriptPlayable(PlayableHandle handle)
        {
            m_Handle = KestuEngine.Animations.PlayableTypeCheck.Checked<AnimationScriptPlayable>(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AnimationScriptPlayable other) { return GetHandle() == other.GetHandle(); }
    }
}
