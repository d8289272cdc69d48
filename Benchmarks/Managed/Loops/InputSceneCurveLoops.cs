using KestuEngine;
using KestuEngine.SceneManagement;

namespace KestuBench
{
    // Touches, the scene name and curve evaluation: one internal call each.
    public static partial class ManagedLoops
    {
        static AnimationCurve s_Curve;
        static Scene s_Scene;

        // The curve the native anchor evaluates too: (0, 0) to (2, 4) with slope 2.
        public static void PrepareInputSceneCurve()
        {
            s_Curve = AnimationCurve.Linear(0, 0, 2, 4);
            s_Scene = SceneManager.GetActiveScene();
        }

        public static int InputGetTouch(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += Input.GetTouch(0).fingerId;
            return sum;
        }

        public static int TouchCount(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += Input.touchCount;
            return sum;
        }

        public static int SceneGetName(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += s_Scene.name.Length;
            return sum;
        }

        public static int CurveEvaluate(int count)
        {
            float sum = 0;
            for (int i = 0; i < count; i++)
                sum += s_Curve.Evaluate((i & 15) * 0.125f);
            return (int)sum;
        }
    }
}
