using System.Runtime.CompilerServices;
using KestuEngine;
using KestuEngine.Audio;

namespace KestuTest
{
    // Animator controllers and mixer groups the music tests make (internal calls of the host).
    public static class GameAnimators
    {
        // assets: one behaviour asset per script class the description names.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern RuntimeAnimatorController NewController(string description, StateMachineBehaviour[] assets);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AudioMixerGroup NewMixerGroup(string name);

        // The trigger calls that reached animators since the last take, oldest first: "set <name>"
        // or "reset <name>" by name, "set #<id>" or "reset #<id>" by id.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeTriggerLog();

        // One new asset of each named class of the test assembly.
        public static RuntimeAnimatorController NewController(string description, params string[] classes)
        {
            var assets = new StateMachineBehaviour[classes.Length];
            for (int i = 0; i < classes.Length; i++)
            {
                System.Type type = typeof(GameAnimators).Assembly.GetType(classes[i]);
                Assert.IsNotNull(type, "a behaviour class " + classes[i]);
                assets[i] = (StateMachineBehaviour)ScriptableObject.CreateInstance(type);
            }
            return NewController(description, assets);
        }

        // A new object with an animator playing the controller.
        public static Animator Play(string name, RuntimeAnimatorController controller)
        {
            Assert.IsNotNull(controller, "a controller");
            Animator animator = new GameObject(name).AddComponent<Animator>();
            animator.runtimeAnimatorController = controller;
            return animator;
        }
    }

    // Scenes and engine state the level-flow tests make and read back.
    public static class GameScenes
    {
        // A loaded empty scene of the name, outside the build list.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void NewScene(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float TimeScale();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool ListenerPaused();
    }
}
