using System;
using KestuEngine.SocialPlatforms;
using KestuEngine.SocialPlatforms.GameCenter;

namespace KestuTest
{
    // Leaderboard queries, their native peers and the score records they receive.
    public class LeaderboardTests
    {
        [Test]
        public void ANewBoardAsksForTheFirstTenOfAllPlayersOverAllTime()
        {
            using (new GameCenterSession())
            {
                ILeaderboard board = new GameCenterPlatform().CreateLeaderboard();
                Assert.AreEqual(1, board.range.from);
                Assert.AreEqual(10, board.range.count);
                Assert.AreEqual(UserScope.Global, board.userScope);
                Assert.AreEqual(TimeScope.AllTime, board.timeScope);
                Assert.AreEqual(0, ((Leaderboard)board).GetUserFilter().Length);
                Assert.AreEqual(0u, board.maxRange);
                Assert.AreEqual(0, board.scores.Length);
                Assert.IsFalse(board.loading);
            }
        }

        // An empty filter goes out as null (no players to look up), one id as a one-element array;
        // the board loads while the service has not answered.
        [TestCase(0)]
        [TestCase(1)]
        public void LoadScoresSendsTheBoardsQuery(int filtered)
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                GameCenterHost.AddPlayer("G:7", "Seven", null);
                ISocialPlatform platform = new GameCenterPlatform();
                ILeaderboard board = platform.CreateLeaderboard();
                board.id = "hi";
                if (filtered == 1)
                    board.SetUserFilter(new[] {"G:7"});
                GameCenterHost.Hold(true);
                platform.LoadScores(board, null);
                Assert.AreEqual(filtered == 0, platform.GetLoading(board));
                GameCenterHost.Drain();
                Assert.AreEqual(filtered, GameCenterHost.RequestCount("loadPlayers"));
                Assert.AreEqual(1, GameCenterHost.RequestCount("loadScores"));
                Assert.IsFalse(platform.GetLoading(board));
            }
        }

        [Test]
        public void GetLoadingOfABoardNeverLoadedIsFalse()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                ISocialPlatform platform = new GameCenterPlatform();
                ILeaderboard loaded = platform.CreateLeaderboard();
                GameCenterHost.Hold(true);
                platform.LoadScores(loaded, null);
                Assert.IsTrue(platform.GetLoading(loaded));
                Assert.IsFalse(platform.GetLoading(platform.CreateLeaderboard()));
                // Signed out, as a later sign-in result tells the platform.
                GameCenterHost.SignOut();
                GameCenterPlatform.AuthenticateCallbackWrapper(0, "offline");
                Assert.IsFalse(platform.GetLoading(loaded));
                Log.Drain();
            }
        }

        // The service fills the board through the peer's setters by name, then the callback runs.
        [Test]
        public void ACompletedRequestFillsTheBoardBeforeItsCallback()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                GameCenterHost.SetLeaderboardTitle("hi", "High scores");
                GameCenterHost.StoreScore("hi", "G:1", 9, 1000);
                ISocialPlatform platform = new GameCenterPlatform();
                ILeaderboard board = platform.CreateLeaderboard();
                board.id = "hi";
                string heard = null;
                Action<bool> callback = ok => heard = ok + " " + board.title + " " + board.maxRange + " " + board.scores.Length;
                platform.LoadScores(board, callback);
                GameCenterHost.Drain();
                Assert.AreEqual("High scores", board.title);
                Assert.IsNull(heard);
                GameCenterHost.Settle(1);
                Assert.AreEqual("True High scores 1 1", heard);
                Assert.AreEqual("G:1", board.scores[0].userID);
                Assert.AreEqual(9L, board.scores[0].value);
                Assert.AreEqual(1, board.scores[0].rank);
                Assert.LogIsEmpty();
            }
        }

        [TestCase(-1, 0, 4294967295L)]
        [TestCase(-1, -1, -1L)]
        [TestCase(0, 1, 4294967296L)]
        public void AScoresValueIsItsTwoHalves(int low, int high, long value)
        {
            using (new GameCenterSession())
            {
                var data = new GcScoreData {m_Category = "c", m_ValueLow = low, m_ValueHigh = high, m_Date = 60, m_Rank = 3};
                Score score = data.ToScore();
                Assert.AreEqual(value, score.value);
                Assert.AreEqual(new DateTime(1970, 1, 1, 0, 1, 0), score.date);
                Assert.AreEqual(3, score.rank);
            }
        }

        [Test]
        public void DisposeReleasesTheRequestOnceThenPassesAZeroHandle()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                ISocialPlatform platform = new GameCenterPlatform();
                ILeaderboard board = platform.CreateLeaderboard();
                GameCenterHost.Hold(true);
                platform.LoadScores(board, null);
                Assert.IsTrue(platform.GetLoading(board));
                GcLeaderboard peer = GameCenterPlatform.m_GcBoards[0];
                peer.Dispose();
                Assert.IsFalse(platform.GetLoading(board));
                peer.Dispose();
                // The request in flight outlives the handle and completes into nothing.
                GameCenterHost.Settle(1);
                Assert.AreEqual(1, GameCenterHost.RequestCount("loadScores"));
            }
        }

        static object CallStatic(string method, IntPtr handle)
        {
            try
            {
                return typeof(GcLeaderboard).GetMethod(method, System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic)
                    .Invoke(null, new object[] { handle });
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        // A handle the engine never handed out, or one disposed already, is no request: asking
        // whether it loads answers false and disposing it frees nothing.
        [Test]
        public void HandlesThatAreNotLiveAreNoRequests()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                ISocialPlatform platform = new GameCenterPlatform();
                ILeaderboard board = platform.CreateLeaderboard();
                GameCenterHost.Hold(true);
                platform.LoadScores(board, null);
                GcLeaderboard peer = GameCenterPlatform.m_GcBoards[0];
                IntPtr live = (IntPtr)typeof(GcLeaderboard).GetField("m_InternalLeaderboard", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).GetValue(peer);
                IntPtr forged = new IntPtr(live.ToInt64() + 16);
                Assert.AreEqual(false, CallStatic("GcLeaderboard_Loading", forged));
                CallStatic("GcLeaderboard_Dispose", forged);
                Assert.IsTrue(platform.GetLoading(board));
                CallStatic("GcLeaderboard_Dispose", live);
                Assert.AreEqual(false, CallStatic("GcLeaderboard_Loading", live));
                CallStatic("GcLeaderboard_Dispose", live);
                GameCenterHost.Settle(1);
            }
        }

        [Test]
        public void AScoreFromAnIDAndAValueHasNoRankAndNoFormattedValue()
        {
            using (new GameCenterSession())
            {
                var score = new Score("board", 12);
                Assert.AreEqual(-1, score.rank);
                Assert.AreEqual("", score.formattedValue);
                Assert.AreEqual(new GameCenterPlatform().localUser.id, score.userID);
            }
        }

        [Test]
        public void ABoardOfAnotherClassIsRefused()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                ISocialPlatform platform = new GameCenterPlatform();
                Assert.Throws<InvalidCastException>(() => platform.LoadScores(new ForeignBoard(), null));
                Assert.IsFalse(platform.GetLoading(new ForeignBoard()));
                platform.LoadScores(platform.CreateLeaderboard(), null);
                Assert.Throws<InvalidCastException>(() => platform.GetLoading(new ForeignBoard()));
            }
        }

        class ForeignBoard : ILeaderboard
        {
            public bool loading { get { return false; } }
            public string id { get; set; }
            public UserScope userScope { get; set; }
            public KestuEngine.SocialPlatforms.Range range { get; set; }
            public TimeScope timeScope { get; set; }
            public IScore localUserScore { get { return null; } }
            public uint maxRange { get { return 0; } }
            public IScore[] scores { get { return null; } }
            public string title { get { return null; } }
            public void SetUserFilter(string[] userIDs) {}
        }
    }
}
