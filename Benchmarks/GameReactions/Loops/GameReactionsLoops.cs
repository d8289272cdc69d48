// The managed side of kestu_bench_game_reactions: each loop runs its frame count times and
// returns a checksum; the native side calls it through an unmanaged thunk.
using System;
using System.Reflection;
using KestuEngine;

namespace GameReactionsBench
{
    public class EmptyLateUpdate : MonoBehaviour
    {
        public int calls;

        void LateUpdate()
        {
            calls++;
        }
    }

    public static class GameReactionsLoops
    {
        const int Objects = 200;
        static Transform[] s_Snapped;
        static Action[] s_SnapperFrames;
        static Action[] s_EmptyFrames;
        static Action s_FigureFrame;
        static AnimatedActor s_Figure;

        static Action Message(object target, Type type, string name)
        {
            MethodInfo method = type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Instance);
            return (Action)Delegate.CreateDelegate(typeof(Action), target, method);
        }

        public static int Prepare(int unused)
        {
            s_Snapped = new Transform[Objects];
            s_SnapperFrames = new Action[Objects];
            s_EmptyFrames = new Action[Objects];
            for (int i = 0; i < Objects; i++)
            {
                GridSnapper snapper = new GameObject("snapper").AddComponent<GridSnapper>();
                snapper.transform.position = new Vector3(i, 0.5f, 0f);
                snapper.transform.hasChanged = false;
                s_Snapped[i] = snapper.transform;
                s_SnapperFrames[i] = Message(snapper, typeof(TransformChangeWatcher), "LateUpdate");
                s_EmptyFrames[i] = Message(new GameObject("empty").AddComponent<EmptyLateUpdate>(), typeof(EmptyLateUpdate), "LateUpdate");
            }
            // A figure past its reset, at rest on its base.
            s_Figure = new GameObject("figure").AddComponent<AnimatedActor>();
            s_FigureFrame = Message(s_Figure, typeof(AnimatedActor), "Update");
            s_FigureFrame();
            s_FigureFrame();
            return s_Figure.needsReset || s_Figure.activeCurve != null ? 1 : 0;
        }

        public static int SnapperFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
            {
                for (int i = 0; i < Objects; i++)
                    s_SnapperFrames[i]();
            }
            return s_Snapped[0].hasChanged ? 1 : 0;
        }

        public static int EmptyFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
            {
                for (int i = 0; i < Objects; i++)
                    s_EmptyFrames[i]();
            }
            return count;
        }

        public static int FigureFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
                s_FigureFrame();
            return s_Figure.Level;
        }
    }
}
