using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine.SocialPlatforms.GameCenter
{
    // The scripting peer of one native leaderboard request; the service fills the board through
    // the setters (by name) before the request's callback is queued.
    [StructLayout(LayoutKind.Sequential)]
    internal sealed class GcLeaderboard
    {
        IntPtr m_InternalLeaderboard;
        Leaderboard m_GenericLeaderboard;

        internal GcLeaderboard(Leaderboard board)
        {
            m_GenericLeaderboard = board;
        }

        ~GcLeaderboard()
        {
            Dispose();
        }

        internal bool Contains(Leaderboard board)
        {
            return (object)m_GenericLeaderboard == (object)board;
        }

        internal void SetScores(GcScoreData[] scoreDatas)
        {
            if (m_GenericLeaderboard == null)
                return;
            Score[] scores = new Score[scoreDatas.Length];
            for (int i = 0; i < scoreDatas.Length; ++i)
                scores[i] = scoreDatas[i].ToScore();
            m_GenericLeaderboard.SetScores(scores);
        }

        internal void SetLocalScore(GcScoreData scoreData)
        {
            if (m_GenericLeaderboard != null)
                m_GenericLeaderboard.SetLocalUserScore(scoreData.ToScore());
        }

        internal void SetMaxRange(uint maxRange)
        {
            if (m_GenericLeaderboard != null)
                m_GenericLeaderboard.SetMaxRange(maxRange);
        }

        internal void SetTitle(string title)
        {
            if (m_GenericLeaderboard != null)
                m_GenericLeaderboard.SetTitle(title);
        }

        internal void InternalLoadScores(string category, int from, int count, string[] userIDs, int playerScope, int timeScope, object callback)
        {
            m_InternalLeaderboard = GcLeaderboard_LoadScores(this, category, from, count, userIDs, playerScope, timeScope, callback);
        }

        internal bool Loading()
        {
            return GcLeaderboard_Loading(m_InternalLeaderboard);
        }

        public void Dispose()
        {
            GcLeaderboard_Dispose(m_InternalLeaderboard);
            m_InternalLeaderboard = IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr GcLeaderboard_LoadScores(object leaderboard, string leaderboardID, int from, int count, string[] userIDs,
            int playerScope, int timeScope, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GcLeaderboard_Loading(IntPtr leaderboard);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GcLeaderboard_Dispose(IntPtr leaderboard);
    }
}
