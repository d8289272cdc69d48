// The managed side of kestu_bench_game_time: each loop runs its operation count times and returns
// a checksum; the native side calls it through an unmanaged thunk.
using KestuEngine;

namespace GameTimeBench
{
    public static class GameTimeLoops
    {
        static BeatClock s_Beat;
        static GameClock s_Clock;
        static double s_Sink;

        public static int Prepare(int unused)
        {
            s_Beat = new BeatClock();
            s_Clock = new GameObject("clock").AddComponent<GameClock>();
            return 0;
        }

        public static int NextBar(int count)
        {
            double t = 0.37;
            for (int i = 0; i < count; i++)
                t = s_Beat.NextBar(t) - 1.63;
            s_Sink += t;
            return count;
        }

        // The game clock's per-frame work: two clock reads and the arithmetic.
        public static int Update(int count)
        {
            for (int i = 0; i < count; i++)
                s_Clock.UpdateTime();
            s_Sink += GameClock.Time;
            return count;
        }

        public static int DspTime(int count)
        {
            double sum = 0.0;
            for (int i = 0; i < count; i++)
                sum += AudioSettings.dspTime;
            s_Sink += sum;
            return count;
        }
    }
}
