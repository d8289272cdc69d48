// The managed side of kestu_bench_game_frame: enters a level through the game's level loader and
// keeps a number of balls alive by firing the level's own launchers at the current game time.
using KestuEngine;

namespace GameFrameBench
{
    public static class GameFrameLoops
    {
        static BallLauncher[] s_Launchers;
        static int s_Next;

        // 1 once the loader has started and no load runs.
        public static int Ready(int unused)
        {
            LevelLoader loader = LevelLoader.Instance;
            return loader != null && loader.IsReady && !loader.IsLoading ? 1 : 0;
        }

        public static int EnterLevel(int buildIndex)
        {
            LevelLoader loader = LevelLoader.Instance;
            if (loader == null)
                return 1;
            loader.LoadLevel(buildIndex);
            return 0;
        }

        // 1 when the level of this build index is the loader's current one and no load runs.
        public static int InLevel(int buildIndex)
        {
            LevelLoader loader = LevelLoader.Instance;
            return loader != null && !loader.IsLoading && loader.CurrentBuildIndex == buildIndex ? 1 : 0;
        }

        // The balls alive before this call; then fires launchers in turn until count are alive.
        // -1 without a launcher or a ball pool.
        public static int KeepBalls(int count)
        {
            if (s_Launchers == null || s_Launchers.Length == 0)
                s_Launchers = Object.FindObjectsOfType<BallLauncher>();
            if (s_Launchers.Length == 0 || BallPool.Instance == null)
                return -1;
            int alive = 0;
            foreach (Ball ball in Object.FindObjectsOfType<Ball>())
            {
                if (ball.isActiveAndEnabled)
                    alive++;
            }
            int before = alive;
            for (; alive < count; alive++)
            {
                BallLauncher launcher = s_Launchers[s_Next++ % s_Launchers.Length];
                bool wasActive = launcher.active;
                launcher.active = true;
                launcher.Fire(GameClock.FixedTime);
                launcher.active = wasActive;
            }
            return before;
        }
    }
}
