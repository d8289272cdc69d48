// The managed side of kestu_bench_game_music: the director loops move the game clock on by a
// millisecond and run the director's frame step, count times; the level loop evaluates a newly
// active level scene, count times. Each returns the count.
using KestuEngine;
using KestuEngine.SceneManagement;

namespace GameMusicBench
{
    public static class GameMusicLoops
    {
        static MusicDirector s_Plain;
        static MusicDirector s_Subscribed;
        static double s_Sink;
        static LevelManager s_Levels;
        static Scene s_Own;
        static Scene s_Level;

        static MusicDirector Make()
        {
            var holder = new GameObject("director");
            holder.SetActive(false);
            MusicDirector director = holder.AddComponent<MusicDirector>();
            director.musicClock = ScriptableObject.CreateInstance<MusicClock>();
            director.divisions = 4;
            holder.SetActive(true);
            return director;
        }

        public static int Prepare(int unused)
        {
            GameClock.Time = 10.0;
            s_Plain = Make();
            s_Subscribed = Make();
            s_Subscribed.PhaseChanged += phase => s_Sink += phase;
            return 0;
        }

        // The host has made a second scene, "Level3"; the manager lives in the first.
        public static int PrepareLevels(int unused)
        {
            var holder = new GameObject("levels");
            s_Levels = holder.AddComponent<LevelManager>();
            s_Own = holder.scene;
            s_Level = SceneManager.GetSceneAt(1);
            return s_Level.name == "Level3" && s_Own != s_Level ? 0 : 1;
        }

        // Wakes or sends to sleep the manager (and its per-frame part) for the frame runs.
        public static int EnableLevels(int on)
        {
            s_Levels.gameObject.SetActive(on != 0);
            return 0;
        }

        public static int SceneChange(int count)
        {
            for (int i = 0; i < count; i++)
                s_Levels.OnActiveSceneChanged(s_Own, s_Level);
            return s_Levels.CurrentLevel == 3 ? count : -1;
        }

        static int Run(MusicDirector director, int count)
        {
            for (int i = 0; i < count; i++)
            {
                GameClock.Time += 0.001;
                director.Update();
            }
            return count;
        }

        public static int UpdateWithoutSubscribers(int count) { return Run(s_Plain, count); }
        public static int UpdateWithOneSubscriber(int count) { return Run(s_Subscribed, count); }
    }
}
