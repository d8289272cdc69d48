using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.SocialPlatforms;
using KestuEngine.SocialPlatforms.GameCenter;

namespace KestuTest
{
    // Scores reported and loaded through GameKit, leaderboards of a script's board, and the
    // leaderboard screen.
    public class GameCenterScores
    {
        static ISocialPlatform SignedIn()
        {
            GameCenterHost.SignIn();
            GameCenterHost.Settle(1);
            return new GameCenterPlatform();
        }

        // The 64-bit value travels as two 32-bit halves: 2^32 + 5 as (5, 1), -1 as (-1, -1).
        [TestCase(4294967301L)]
        [TestCase(-1L)]
        [TestCase(9L)]
        public void AScoreKeepsItsSixtyFourBits(long value)
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                bool? reported = null;
                platform.ReportScore(value, "b", ok => reported = ok);
                GameCenterHost.Settle(1);
                Assert.AreEqual(true, reported);
                IScore[] heard = null;
                platform.LoadScores("b", scores => heard = scores);
                GameCenterHost.Drain();
                // The best score arrives at once, not through the queue.
                Assert.AreEqual(1, heard.Length);
                Assert.AreEqual(value, heard[0].value);
                Assert.AreEqual(value.ToString(), heard[0].formattedValue);
                Assert.AreEqual("G:42", heard[0].userID);
                Assert.AreEqual("b", heard[0].leaderboardID);
                Assert.AreEqual(1, heard[0].rank);
                GameCenterHost.TakeSystemLog();
            }
        }

        // Rank 1 only, over all time: the best score is an old one.
        [Test]
        public void TheBestScoreIsRankOneOverAllTime()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterHost.StoreScore("b", "G:1", 500, 0);
                GameCenterHost.StoreScore("b", "G:2", 300, 1e9);
                IScore[] heard = null;
                platform.LoadScores("b", scores => heard = scores);
                GameCenterHost.Drain();
                Assert.AreEqual(1, heard.Length);
                Assert.AreEqual(500L, heard[0].value);
                Assert.AreEqual("G:1", heard[0].userID);
                Assert.AreEqual(new DateTime(1970, 1, 1), heard[0].date);
                string[] log = GameCenterHost.TakeSystemLog();
                Assert.AreEqual(1, log.Length);
                Assert.IsTrue(log[0].StartsWith("Nr 0: G:1 - 500 - "), log[0]);
            }
        }

        [Test]
        public void AFailedLoadOfTheBestScoreAnswersWithNone()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterHost.FailNext("loadScores", "offline");
                IScore[] heard = null;
                platform.LoadScores("b", scores => heard = scores);
                GameCenterHost.Drain();
                Assert.AreEqual(0, heard.Length);
                Assert.AreEqual(new[] {"Failed to load scores offline\n"}, GameCenterHost.TakeSystemLog());
                Assert.AreEqual(0, GameCenterHost.QueueLength());
            }
        }

        [Test]
        public void AFailedReportGivesFalse()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterHost.FailNext("reportScores", "offline");
                bool? heard = null;
                platform.ReportScore(5, "b", ok => heard = ok);
                GameCenterHost.Settle(1);
                Assert.AreEqual(false, heard);
            }
        }

        // A board of players that cannot be found logs the identifiers and loads every player's
        // scores; its range, local score, size and title come from the leaderboard.
        [Test]
        public void UnresolvablePlayersStillLoadTheBoard()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterHost.SetLeaderboardTitle("b", "Best");
                for (int i = 1; i <= 4; ++i)
                    GameCenterHost.StoreScore("b", "G:" + i, 100 * i, 1e9);
                platform.ReportScore(250, "b", null);
                GameCenterHost.Settle(1);
                ILeaderboard board = platform.CreateLeaderboard();
                board.id = "b";
                board.range = new KestuEngine.SocialPlatforms.Range(2, 2);
                board.SetUserFilter(new[] {"G:nobody"});
                bool? heard = null;
                platform.LoadScores(board, ok => heard = ok);
                GameCenterHost.Drain();
                string[] log = GameCenterHost.TakeSystemLog();
                Assert.AreEqual("Failed to init leaderboard with player ids (\n    \"G:nobody\"\n)\n", log[0]);
                Assert.IsNull(heard);
                GameCenterHost.Settle(1);
                Assert.AreEqual(true, heard);
                Assert.AreEqual(2, board.scores.Length);
                Assert.AreEqual(300L, board.scores[0].value);
                Assert.AreEqual(2, board.scores[0].rank);
                Assert.AreEqual(250L, board.scores[1].value);
                Assert.AreEqual(5u, board.maxRange);
                Assert.AreEqual("Best", board.title);
                Assert.AreEqual(250L, board.localUserScore.value);
                Assert.AreEqual(3, board.localUserScore.rank);
            }
        }

        // Resolved players limit the board to them; friends-only keeps the local player and friends.
        [TestCase(0, new[] {"G:1"}, new long[] {100})]
        [TestCase(1, null, new long[] {200, 50})]
        public void PlayersAndScopeLimitTheBoard(int userScope, string[] filter, long[] expected)
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterHost.AddPlayer("G:1", "Ann", null);
                GameCenterHost.SetFriends(new[] {"G:2"});
                GameCenterHost.StoreScore("b", "G:1", 100, 1e9);
                GameCenterHost.StoreScore("b", "G:2", 200, 1e9);
                GameCenterHost.StoreScore("b", "G:42", 50, 1e9);
                ILeaderboard board = platform.CreateLeaderboard();
                board.id = "b";
                board.userScope = (UserScope)userScope;
                if (filter != null)
                    board.SetUserFilter(filter);
                platform.LoadScores(board, null);
                GameCenterHost.Settle(1);
                var values = new List<long>();
                foreach (IScore score in board.scores)
                    values.Add(score.value);
                Assert.AreEqual(expected, values.ToArray());
                GameCenterHost.TakeSystemLog();
            }
        }

        // "GcLeaderboard_Loading" is false until the leaderboard exists (its players are being
        // looked up), true while its scores load.
        [Test]
        public void LoadingStartsOnceTheLeaderboardExists()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterHost.AddPlayer("G:1", "Ann", null);
                ILeaderboard board = platform.CreateLeaderboard();
                board.id = "b";
                board.SetUserFilter(new[] {"G:1"});
                GameCenterHost.Hold(true);
                platform.LoadScores(board, null);
                Assert.IsFalse(platform.GetLoading(board));
                GameCenterHost.Drain();
                Assert.IsFalse(platform.GetLoading(board));
                Assert.AreEqual(1, GameCenterHost.RequestCount("loadScores"));
            }
        }

        // The specific screen sets the leaderboard through the newer setting when the controller
        // has it, else through the older category; the plain screen shows every leaderboard.
        [TestCase(true, "0 hi identifier 1")]
        [TestCase(false, "0 hi category 1")]
        public void TheLeaderboardScreenNamesItsLeaderboard(bool identifierInterface, string expected)
        {
            using (new GameCenterSession())
            {
                SignedIn();
                GameCenterHost.SetLeaderboardIdentifierInterface(identifierInterface);
                GameCenterPlatform.ShowLeaderboardUI("hi", TimeScope.Week);
                Assert.AreEqual(expected, GameCenterHost.PresentedScreen());
                Assert.IsFalse(GameCenterHost.HasFocus());
                GameCenterHost.CloseScreen();
                Assert.IsTrue(GameCenterHost.HasFocus());
                new GameCenterPlatform().ShowLeaderboardUI();
                Assert.AreEqual("0   0", GameCenterHost.PresentedScreen());
                GameCenterHost.CloseScreen();
                Assert.AreEqual("", GameCenterHost.PresentedScreen());
            }
        }

        [Test]
        public void ANullLeaderboardIsLoggedAndFails()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                bool? heard = null;
                platform.ReportScore(5, null, ok => heard = ok);
                Assert.LogContains("ReportScore: the leaderboard identifier is null");
                GameCenterHost.Settle(1);
                Assert.AreEqual(false, heard);
                Assert.AreEqual(0, GameCenterHost.RequestCount("reportScores"));
            }
        }
    }
}
