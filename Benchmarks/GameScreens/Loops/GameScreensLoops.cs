// The managed side of kestu_bench_game_screens: each loop runs its frame count times and returns
// a checksum; the native side calls it through an unmanaged thunk.
using System;
using System.Reflection;
using KestuEngine;

namespace GameScreensBench
{
    public class EmptyUpdate : MonoBehaviour
    {
        public int calls;

        void Update()
        {
            calls++;
        }
    }

    public static class GameScreensLoops
    {
        static Action s_Idle;
        static Action s_Sliding;
        static Action s_Button;
        static Action s_Empty;
        static LevelTransition s_IdleTransition;
        static LevelTransition s_SlidingTransition;

        internal static Action Message(object target, Type type, string name)
        {
            MethodInfo method = type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Instance);
            return (Action)Delegate.CreateDelegate(typeof(Action), target, method);
        }

        // A transition past its start-up slide-in (idle), or held in the slide-in (sliding), over
        // a loader that is ready.
        static LevelTransition Transition(float moveDuration, out Action update)
        {
            var holder = new GameObject("Camera");
            holder.SetActive(false);
            var store = ScriptableObject.CreateInstance<ProgressStore>();
            store.sceneNames = new[] {"Startup", "Home", "Level1"};
            LevelLoader loader = holder.AddComponent<LevelLoader>();
            loader.store = store;
            loader.IsReady = true;
            LevelTransition transition = holder.AddComponent<LevelTransition>();
            transition.levelLoader = loader;
            transition.moveDuration = moveDuration;
            Message(transition, typeof(LevelTransition), "Awake")();
            Message(transition, typeof(LevelTransition), "Start")();
            update = Message(transition, typeof(LevelTransition), "Update");
            for (int i = 0; i < 4; i++)
                update();
            return transition;
        }

        public static int Prepare(int unused)
        {
            s_IdleTransition = Transition(0f, out s_Idle);
            s_SlidingTransition = Transition(1e6f, out s_Sliding);
            var button = new GameObject("Button").AddComponent<TapButton>();
            s_Button = Message(button, typeof(TapButton), "Update");
            s_Empty = Message(new GameObject("Empty").AddComponent<EmptyUpdate>(), typeof(EmptyUpdate), "Update");
            return s_IdleTransition.State == 0 && s_SlidingTransition.State == 5 ? 0 : 1;
        }

        public static int IdleTransitionFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
                s_Idle();
            return s_IdleTransition.State;
        }

        public static int SlidingTransitionFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
                s_Sliding();
            return s_SlidingTransition.State;
        }

        public static int IdleButtonFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
                s_Button();
            return count;
        }

        public static int EmptyFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
                s_Empty();
            return count;
        }
    }
}
