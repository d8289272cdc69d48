// The managed side of kestu_bench_game_music: each loop moves the game clock on by a millisecond
// and runs the director's frame step, count times, and returns the count.
using KestuEngine;

namespace GameMusicBench
{
    public static class GameMusicLoops
    {
        static MusicDirector s_Plain;
        static MusicDirector s_Subscribed;
        static double s_Sink;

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
