using System;
using KestuEngine;
using KestuEngine.SocialPlatforms;
using KestuEngine.SocialPlatforms.GameCenter;

namespace KestuTest
{
    // The platform's requests against the simulated service and its results, delivered by name.
    public class GameCenterTests
    {
        const string kNotAuthenticated = "Not authenticated with Game Center, operation not performed";


        static GcUserProfileData Profile(string name, int isFriend)
        {
            return new GcUserProfileData {userName = name, userID = "id-" + name, isFriend = isFriend};
        }

        [Test]
        public void RequestsWhileNotAuthenticatedAnswerAtOnceWithTheirFailureValue()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = new GameCenterPlatform();
                IAchievement[] achievements = null;
                platform.LoadAchievements(result => achievements = result);
                Assert.IsNotNull(achievements);
                Assert.AreEqual(0, achievements.Length);
                LogEntry[] log = Log.Drain();
                Assert.AreEqual(1, log.Length);
                Assert.AreEqual(kNotAuthenticated, log[0].message);

                var answers = new System.Collections.Generic.List<string>();
                platform.ReportScore(5, "board", ok => answers.Add("score " + ok));
                platform.ReportProgress("a", 50.0, ok => answers.Add("progress " + ok));
                platform.LoadFriends(platform.localUser, ok => answers.Add("friends " + ok));
                platform.LoadScores("board", scores => answers.Add("scores " + scores.Length));
                platform.LoadUsers(new[] {"u"}, users => answers.Add("users " + users.Length));
                platform.LoadAchievementDescriptions(descriptions => answers.Add("descriptions " + descriptions.Length));
                platform.LoadScores(platform.CreateLeaderboard(), ok => answers.Add("board " + ok));
                Assert.AreEqual(new[] {"score False", "progress False", "friends False", "scores 0", "users 0", "descriptions 0", "board False"},
                    answers.ToArray());
                // Null callbacks are allowed; nothing reached the service.
                platform.LoadAchievements(null);
                platform.ShowAchievementsUI();
                GameCenterHost.Drain();
                foreach (string request in new[] {"reportScores", "loadAchievements", "loadFriendPlayers", "loadScores", "loadPlayers", "loadDescriptions"})
                    Assert.AreEqual(0, GameCenterHost.RequestCount(request), request);
                Assert.AreEqual("", GameCenterHost.PresentedScreen());
            }
        }

        [Test]
        public void AnAuthenticatedRequestGoesToTheService()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                ISocialPlatform platform = new GameCenterPlatform();
                platform.ReportScore(1L << 40, "board", null);
                platform.LoadAchievements(null);
                GameCenterHost.Settle(2);
                Assert.AreEqual(1, GameCenterHost.RequestCount("reportScores"));
                Assert.AreEqual(1, GameCenterHost.RequestCount("loadAchievements"));
                Assert.IsTrue(GameCenterHost.StoreFile().Contains("1099511627776"), GameCenterHost.StoreFile());
                Assert.LogIsEmpty();
            }
        }

        [Test]
        public void TheLocalUserIsPopulatedWhileAuthenticatedWithTheDefaultID()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = new GameCenterPlatform();
                ILocalUser user = platform.localUser;
                Assert.IsFalse(user.authenticated);
                Assert.AreEqual(UserState.Offline, user.state);
                Assert.AreEqual(0, user.friends.Length);
                Assert.AreEqual(32, user.image.width);
                GameCenterHost.SignIn();
                Assert.AreSame(user, platform.localUser);
                Assert.IsTrue(user.authenticated);
                Assert.AreEqual("Local Player", user.userName);
                Assert.AreEqual("G:42", user.id);
            }
        }

        // The service's authentication result: the user is populated, the pending callback hears
        // (false, error) once and is cleared.
        [Test]
        public void AnAuthenticationResultReachesThePendingCallbackOnce()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetAccount("G:42", "Local Player", null, false, true);
                GameCenterHost.FailNext("authenticate", "e");
                ISocialPlatform platform = new GameCenterPlatform();
                var heard = new System.Collections.Generic.List<string>();
                platform.Authenticate(platform.localUser, (ok, error) => heard.Add(ok + " " + error));
                Assert.AreEqual(1, GameCenterHost.RequestCount("authenticate"));
                GameCenterHost.Settle(1);
                Assert.AreEqual(new[] {"False e"}, heard.ToArray());
                // Populated from the service, where nobody is signed in.
                Assert.AreEqual("", platform.localUser.id);
                Assert.IsNull(GameCenterPlatform.s_AuthenticateCallback);
                // Signing in later calls the kept handler again: no callback waits for it.
                GameCenterHost.FinishSignIn(true);
                GameCenterHost.Settle(1);
                Assert.AreEqual(1, heard.Count);
                Assert.AreEqual("G:42", platform.localUser.id);

                // The one-argument form drops the error text; signed in, it answers at once.
                platform.Authenticate(platform.localUser, ok => heard.Add("short " + ok));
                Assert.AreEqual("short True", heard[1]);
                Assert.IsTrue(platform.localUser.authenticated);
            }
        }

        // A result that arrives before any script asked for the local user still populates one.
        [Test]
        public void AnAuthenticationResultWithoutALocalUserMakesOne()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetAccount("G:42", "Local Player", null, false, false);
                GameCenterPlatform.Authenticate();
                GameCenterHost.Settle(1);
                Assert.AreEqual("G:42", GameCenterPlatform.m_LocalUser.id);
                Assert.LogIsEmpty();
            }
        }

        [Test]
        public void FriendArraysAreReusedForTheSameSizeAndReplacedForAnother()
        {
            using (new GameCenterSession())
            {
                GameCenterPlatform.ClearFriends(3);
                UserProfile[] first = GameCenterPlatform.s_Friends;
                GameCenterPlatform.SetFriends(Profile("ann", 1), 0);
                GameCenterPlatform.ClearFriends(3);
                Assert.AreSame(first, GameCenterPlatform.s_Friends);
                Assert.AreEqual("ann", first[0].userName);
                GameCenterPlatform.ClearFriends(2);
                Assert.AreNotSame(first, GameCenterPlatform.s_Friends);
                Assert.AreEqual(2, GameCenterPlatform.s_Friends.Length);
                Assert.IsNull(GameCenterPlatform.s_Friends[0]);
            }
        }

        [TestCase(2)]
        [TestCase(-1)]
        public void AUserOutsideTheArrayIsLoggedAndChangesNothing(int number)
        {
            using (new GameCenterSession())
            {
                GameCenterPlatform.ClearUsers(2);
                GameCenterPlatform.SetUser(Profile("bo", 0), number);
                Assert.LogContains("Index number " + number + " higher than array size 2");
                Assert.IsNull(GameCenterPlatform.s_Users[0]);
                Assert.IsNull(GameCenterPlatform.s_Users[1]);
                GameCenterPlatform.SetUserImage(null, number);
                Assert.AreEqual(2, Log.Drain().Length);
                Assert.Throws<IndexOutOfRangeException>(() => GameCenterPlatform.SetAchievementDescription(new GcAchievementDescriptionData(), 0));
            }
        }

        [TestCase(1, true)]
        [TestCase(0, false)]
        [TestCase(2, false)]
        public void AProfileFromServiceDataHasStateThreeAndIsAFriendOnlyForOne(int isFriend, bool friend)
        {
            using (new GameCenterSession())
            {
                UserProfile profile = Profile("cy", isFriend).ToUserProfile();
                Assert.AreEqual(3, (int)profile.state);
                Assert.AreEqual(friend, profile.isFriend);
                Assert.AreEqual("id-cy", profile.id);
            }
        }

        [Test]
        public void FriendsLoadedReachTheLocalUserAndTheCallback()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = new GameCenterPlatform();
                ILocalUser user = platform.localUser;
                GameCenterPlatform.ClearFriends(1);
                GameCenterPlatform.SetFriends(Profile("di", 1), 0);
                bool? heard = null;
                GameCenterPlatform.TriggerFriendsCallbackWrapper(ok => heard = ok, 1);
                Assert.AreEqual(true, heard);
                Assert.AreEqual("di", user.friends[0].userName);
            }
        }

        // Achievements arrive by name; the date counts seconds from 1970, flags are non-zero.
        [Test]
        public void AchievementResultsAreConverted()
        {
            using (new GameCenterSession())
            {
                IAchievement[] heard = null;
                Action<IAchievement[]> callback = result => heard = result;
                GameCenterPlatform.AchievementCallbackWrapper(callback, new[] {
                    new GcAchievementData {m_Identifier = "first", m_PercentCompleted = 100.0, m_Completed = 1, m_Hidden = 0, m_LastReportedDate = 0},
                    new GcAchievementData {m_Identifier = "second", m_PercentCompleted = 12.5, m_Completed = 0, m_Hidden = 7, m_LastReportedDate = 86401},
                });
                Assert.AreEqual(2, heard.Length);
                Assert.AreEqual(new DateTime(1970, 1, 1, 0, 0, 0), heard[0].lastReportedDate);
                Assert.AreEqual(DateTimeKind.Unspecified, heard[0].lastReportedDate.Kind);
                Assert.IsTrue(heard[0].completed);
                Assert.IsFalse(heard[0].hidden);
                Assert.AreEqual(new DateTime(1970, 1, 2, 0, 0, 1), heard[1].lastReportedDate);
                Assert.AreEqual(12.5, heard[1].percentCompleted);
                Assert.IsTrue(heard[1].hidden);
                Assert.LogIsEmpty();

                GameCenterPlatform.AchievementCallbackWrapper(callback, new GcAchievementData[0]);
                Assert.AreEqual(0, heard.Length);
                Assert.LogContains("No achievements returned");
                GameCenterPlatform.AchievementCallbackWrapper(null, new GcAchievementData[0]);
                Assert.LogIsEmpty();
            }
        }

        [Test]
        public void ANewAchievementHasTheMinimumDate()
        {
            using (new GameCenterSession())
            {
                IAchievement achievement = new GameCenterPlatform().CreateAchievement();
                Assert.AreEqual(DateTime.MinValue, achievement.lastReportedDate);
                Assert.AreEqual(0.0, achievement.percentCompleted);
                Assert.IsFalse(achievement.completed);
            }
        }

        [Test]
        public void TheResetCallbackIsKeptUntilReplaced()
        {
            using (new GameCenterSession())
            {
                var heard = new System.Collections.Generic.List<bool>();
                GameCenterPlatform.ResetAllAchievements(ok => heard.Add(ok));
                GameCenterPlatform.TriggerResetAchievementCallback(true);
                GameCenterPlatform.TriggerResetAchievementCallback(false);
                Assert.AreEqual(new[] {true, false}, heard.ToArray());
            }
        }
    }
}
