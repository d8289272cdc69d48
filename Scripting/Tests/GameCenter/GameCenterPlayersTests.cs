using System;
using KestuEngine;
using KestuEngine.SocialPlatforms;
using KestuEngine.SocialPlatforms.GameCenter;

namespace KestuTest
{
    // Friends and players by identifier: profiles and photos reach the platform at once, the
    // request's callback through the queue a frame later.
    public class GameCenterPlayers
    {
        const string kPlatform = "KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:";

        static long Count(string method)
        {
            return Calls.Count(kPlatform + method);
        }

        // The newer friends call clears the friends (here to none); the older identifier call
        // without friends completes without clearing them.
        [TestCase(true, 0, "loadFriendPlayers")]
        [TestCase(false, 2, "loadFriends")]
        public void FriendsWithNoneCompleteAFrameLater(bool newerInterface, int friendsLeft, string request)
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetFriendPlayersInterface(newerInterface);
                GameCenterHost.SignIn();
                GameCenterHost.Settle(1);
                GameCenterPlatform.s_Friends = new UserProfile[2];
                long clears = Count("ClearFriends");
                ISocialPlatform platform = new GameCenterPlatform();
                bool? heard = null;
                platform.LoadFriends(platform.localUser, ok => heard = ok);
                GameCenterHost.Drain();
                Assert.AreEqual(1, GameCenterHost.RequestCount(request));
                Assert.AreEqual(newerInterface ? clears + 1 : clears, Count("ClearFriends"));
                Assert.AreEqual(friendsLeft, GameCenterPlatform.s_Friends.Length);
                Assert.IsNull(heard);
                Engine.StepFrames(1);
                Assert.AreEqual(true, heard);
            }
        }

        [TestCase(true)]
        [TestCase(false)]
        public void FriendsArriveAsProfilesOfTheLocalUser(bool newerInterface)
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetFriendPlayersInterface(newerInterface);
                GameCenterHost.SignIn();
                GameCenterHost.Settle(1);
                GameCenterHost.AddPlayer("G:1", "Ann", null);
                GameCenterHost.AddPlayer("G:2", "Bo", null);
                GameCenterHost.SetFriends(new[] {"G:1", "G:2"});
                ISocialPlatform platform = new GameCenterPlatform();
                bool? heard = null;
                platform.LoadFriends(platform.localUser, ok => heard = ok);
                GameCenterHost.Settle(1);
                Assert.AreEqual(true, heard);
                IUserProfile[] friends = platform.localUser.friends;
                Assert.AreEqual(2, friends.Length);
                Assert.AreEqual("Ann", friends[0].userName);
                Assert.AreEqual("G:2", friends[1].id);
                Assert.IsTrue(friends[1].isFriend);
                // Neither has a photo: the placeholder.
                Assert.AreEqual(76, friends[0].image.width);
            }
        }

        // ClearUsers(3), SetUser 0, 1, 2 and the photos in the order they arrive, all before the
        // completion, which waits for the next delivery frame.
        [Test]
        public void ThreeUsersArriveBeforeTheCompletion()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                GameCenterHost.Settle(1);
                for (int i = 1; i <= 3; ++i)
                    GameCenterHost.AddPlayer("G:" + i, "P" + i, GameCenterHost.WritePhoto("p" + i, i, 1));
                long clears = Count("ClearUsers");
                long sets = Count("SetUser");
                long images = Count("SetUserImage");
                IUserProfile[] heard = null;
                new GameCenterPlatform().LoadUsers(new[] {"G:1", "G:2", "G:3"}, users => heard = users);
                GameCenterHost.Drain();
                Assert.AreEqual(clears + 1, Count("ClearUsers"));
                Assert.AreEqual(sets + 3, Count("SetUser"));
                Assert.AreEqual(images + 3, Count("SetUserImage"));
                Assert.IsNull(heard);
                Engine.StepFrames(1);
                Assert.AreEqual(3, heard.Length);
                for (int i = 0; i < 3; ++i)
                {
                    Assert.AreEqual("P" + (i + 1), heard[i].userName);
                    Assert.AreEqual("G:" + (i + 1), heard[i].id);
                    Assert.AreEqual(i + 1, heard[i].image.width);
                    Assert.IsFalse(heard[i].isFriend);
                }
            }
        }

        [Test]
        public void AnEmptyUsersRequestCompletesWithoutClearingTheUsers()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                GameCenterHost.Settle(1);
                long clears = Count("ClearUsers");
                IUserProfile[] heard = null;
                new GameCenterPlatform().LoadUsers(new string[0], users => heard = users);
                GameCenterHost.Settle(1);
                Assert.AreEqual(clears, Count("ClearUsers"));
                Assert.AreEqual(0, GameCenterHost.RequestCount("loadPlayers"));
                Assert.AreEqual(0, heard.Length);
            }
        }

        // Through either friends interface a listed friend is marked although the request was not
        // for friends.
        [TestCase(true)]
        [TestCase(false)]
        public void AListedFriendIsAFriendInAUsersRequest(bool newerInterface)
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetFriendPlayersInterface(newerInterface);
                GameCenterHost.SignIn();
                GameCenterHost.Settle(1);
                GameCenterHost.AddPlayer("G:1", "Ann", null);
                GameCenterHost.AddPlayer("G:2", "Bo", null);
                GameCenterHost.SetFriends(new[] {"G:2", "G:2"});
                IUserProfile[] heard = null;
                new GameCenterPlatform().LoadUsers(new[] {"G:1", "G:2"}, users => heard = users);
                GameCenterHost.Settle(1);
                Assert.IsFalse(heard[0].isFriend);
                Assert.IsTrue(heard[1].isFriend);
            }
        }

        // An unknown identifier fails the players request: the callback still runs, with no
        // profiles; a null identifier in the array goes as an empty one.
        [Test]
        public void AFailedUsersRequestStillCompletes()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                GameCenterHost.Settle(1);
                long clears = Count("ClearUsers");
                IUserProfile[] heard = null;
                new GameCenterPlatform().LoadUsers(new[] {"G:nobody", null}, users => heard = users);
                GameCenterHost.Settle(1);
                Assert.AreEqual(clears, Count("ClearUsers"));
                Assert.IsNotNull(heard);
                Assert.AreEqual(0, heard.Length);
            }
        }
    }
}
