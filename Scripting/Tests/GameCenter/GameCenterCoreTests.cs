using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.SocialPlatforms;
using KestuEngine.SocialPlatforms.GameCenter;

namespace KestuTest
{
    // Authentication, the local player's image and the result queue, against the GameKit kit.
    public class GameCenterCore
    {
        [Test]
        public void AuthenticateWithoutGameKitAnswersBeforeReturning()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetFrameworkPresent(false);
                ISocialPlatform platform = new GameCenterPlatform();
                var heard = new List<string>();
                platform.Authenticate(platform.localUser, (ok, error) => heard.Add(ok + " " + error));
                Assert.AreEqual(new[] {"False GameCenter is not supported"}, heard.ToArray());
                Assert.IsFalse(GameCenterPlatform.GetAuthenticated());
                Assert.AreEqual("", GameCenterPlatform.Internal_UserName());
                Assert.AreEqual("", GameCenterPlatform.Internal_UserID());
                Assert.IsFalse(GameCenterPlatform.GetIsUnderage());
                // Without GameKit the other requests go nowhere: nothing is queued, nothing shown.
                GameCenterPlatform.InternalReportScore(1, "b", null);
                GameCenterPlatform.Internal_ShowLeaderboardUI();
                GameCenterHost.Settle(1);
                Assert.AreEqual(0, GameCenterHost.QueueLength());
                Assert.AreEqual(0, GameCenterHost.RequestCount("reportScores"));
                Assert.AreEqual("", GameCenterHost.PresentedScreen());
            }
        }

        [Test]
        public void AuthenticateWhenSignedInAnswersBeforeReturningWithoutAPhotoRequest()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                GameCenterHost.Settle(1);
                int photos = GameCenterHost.RequestCount("loadPhoto");
                Assert.AreEqual(1, photos);
                ISocialPlatform platform = new GameCenterPlatform();
                var heard = new List<string>();
                platform.Authenticate(platform.localUser, (ok, error) => heard.Add(ok + " " + (error == null ? "null" : error)));
                Assert.AreEqual(new[] {"True null"}, heard.ToArray());
                GameCenterHost.Drain();
                Assert.AreEqual(photos, GameCenterHost.RequestCount("loadPhoto"));
                Assert.AreEqual(0, GameCenterHost.QueueLength());
                Assert.AreEqual("Local Player", platform.localUser.userName);
                Assert.AreEqual("G:42", platform.localUser.id);
            }
        }

        [Test]
        public void FiveQueuedResultsReachScriptsOverFiveFramesOldestFirst()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                GameCenterHost.Settle(1);
                var heard = new List<int>();
                for (int i = 0; i < 5; ++i)
                {
                    int number = i;
                    GameCenterPlatform.InternalReportScore(i, "b", (Action<bool>)(ok => heard.Add(number)));
                }
                GameCenterHost.Drain();
                Assert.AreEqual(5, GameCenterHost.QueueLength());
                Assert.AreEqual(0, heard.Count);
                for (int frame = 1; frame <= 5; ++frame)
                {
                    Engine.StepFrames(1);
                    Assert.AreEqual(frame, heard.Count);
                }
                Assert.AreEqual(new[] {0, 1, 2, 3, 4}, heard.ToArray());
                Assert.AreEqual(0, GameCenterHost.QueueLength());
            }
        }

        // The kit offers its sign-in screen: it goes over the root controller and the player loses
        // the focus until the handler runs again without a screen.
        [Test]
        public void ASignInScreenIsPresentedAndTheFocusComesBackAfterIt()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetAccount("G:42", "Local Player", null, false, true);
                ISocialPlatform platform = new GameCenterPlatform();
                var heard = new List<string>();
                platform.Authenticate(platform.localUser, (ok, error) => heard.Add(ok + " " + error));
                Assert.IsTrue(GameCenterHost.HasFocus());
                GameCenterHost.Settle(1);
                Assert.AreEqual("other", GameCenterHost.PresentedScreen());
                Assert.IsFalse(GameCenterHost.HasFocus());
                Assert.AreEqual(0, heard.Count);

                GameCenterHost.FinishSignIn(true);
                GameCenterHost.Drain();
                Assert.IsTrue(GameCenterHost.HasFocus());
                Assert.AreEqual("", GameCenterHost.PresentedScreen());
                GameCenterHost.Settle(1);
                Assert.AreEqual(new[] {"True "}, heard.ToArray());
                Assert.IsTrue(platform.localUser.authenticated);
            }
        }

        [Test]
        public void ACancelledSignInReportsTheErrorText()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetAccount("G:42", "Local Player", null, false, true);
                ISocialPlatform platform = new GameCenterPlatform();
                string heard = null;
                platform.Authenticate(platform.localUser, (ok, error) => heard = ok + " " + error);
                GameCenterHost.Drain();
                GameCenterHost.FinishSignIn(false);
                GameCenterHost.Settle(1);
                Assert.AreEqual("False The user canceled", heard);
                Assert.IsFalse(platform.localUser.authenticated);
            }
        }

        // Before sign-in a 76 x 76 placeholder; after it the photo decoded from the kit's PNG,
        // whose pixel (x, y from the top) is (40x, 40y, 200, 255).
        [Test]
        public void TheUserImageIsAPlaceholderBeforeSignInAndThePhotoAfter()
        {
            using (new GameCenterSession())
            {
                Texture2D placeholder = GameCenterPlatform.GetUserImage();
                Assert.AreEqual(76, placeholder.width);
                Assert.AreEqual(76, placeholder.height);
                Assert.AreEqual(TextureFormat.ARGB32, placeholder.format);

                string photo = GameCenterHost.WritePhoto("local", 3, 2);
                GameCenterHost.SetAccount("G:42", "Local Player", photo, false, false);
                GameCenterPlatform.Authenticate();
                GameCenterHost.Settle(1);
                Texture2D image = GameCenterPlatform.GetUserImage();
                Assert.AreSame(image, GameCenterPlatform.GetUserImage());
                Assert.AreEqual(3, image.width);
                Assert.AreEqual(2, image.height);
                // Decoded into the texture's own format: bytes A, R, G, B.
                Assert.AreEqual(TextureFormat.ARGB32, image.format);
                byte[] pixels = image.GetRawTextureData();
                Assert.AreEqual(3 * 2 * 4, pixels.Length);
                for (int row = 0; row < 2; ++row)
                {
                    // Texture rows run from the bottom up.
                    int fromTop = 1 - row;
                    for (int x = 0; x < 3; ++x)
                    {
                        int at = (row * 3 + x) * 4;
                        Assert.AreEqual(new byte[] {255, (byte)(40 * x), (byte)(40 * fromTop), 200},
                            new[] {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]}, "pixel " + x + "," + fromTop);
                    }
                }
                Assert.AreSame(image, GameCenterPlatform.m_LocalUser.image);
            }
        }

        // GameKit completes on its own thread; the photos, placeholders and description images
        // still become textures on the main thread, where the graphics device lives, and
        // scripts get them.
        [Test]
        public void TexturesAreMadeOnTheMainThreadOnly()
        {
            using (new GameCenterSession())
            {
                string[] handed = {"SetUser", "SetUserImage", "SetFriends", "SetFriendImage", "SetAchievementDescriptionImage"};
                var before = new long[handed.Length];
                for (int i = 0; i < handed.Length; ++i)
                    before[i] = Calls.Count(Method(handed[i]));
                GameCenterHost.WatchDevice();
                int[] seen;
                IUserProfile[] users = null;
                IAchievementDescription[] descriptions = null;
                ISocialPlatform platform = new GameCenterPlatform();
                try
                {
                    GameCenterHost.SetAccount("G:42", "Local Player", GameCenterHost.WritePhoto("local", 3, 2), false, false);
                    GameCenterPlatform.Authenticate();
                    GameCenterHost.Settle(1);
                    GameCenterHost.AddPlayer("G:1", "Ann", GameCenterHost.WritePhoto("ann", 4, 1));
                    GameCenterHost.AddPlayer("G:2", "Bo", GameCenterHost.WritePhoto("bo", 5, 1));
                    GameCenterHost.SetFriends(new[] {"G:1"});
                    GameCenterHost.AddDescription("first", "First", false, 10, GameCenterHost.WritePhoto("first", 2, 3));
                    platform.LoadFriends(platform.localUser, ok => {});
                    platform.LoadUsers(new[] {"G:2"}, loaded => users = loaded);
                    platform.LoadAchievementDescriptions(loaded => descriptions = loaded);
                    GameCenterHost.Settle(3);
                }
                finally
                {
                    seen = GameCenterHost.UnwatchDevice();
                }
                // The four images reached the device (at least once each), all from the main thread.
                Assert.IsTrue(seen[0] >= 4, seen[0] + " uploads");
                Assert.AreEqual(0, seen[1]);
                for (int i = 0; i < handed.Length; ++i)
                {
                    Assert.AreEqual(before[i] + 1, Calls.Count(Method(handed[i])), handed[i]);
                    Assert.AreEqual(0L, Calls.OffMainThread(Method(handed[i])), handed[i]);
                }
                Assert.AreEqual(3, GameCenterPlatform.GetUserImage().width);
                Assert.AreEqual(4, platform.localUser.friends[0].image.width);
                Assert.AreEqual(5, users[0].image.width);
                Assert.AreEqual(3, descriptions[0].image.height);
            }
        }

        static string Method(string name)
        {
            return "KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:" + name;
        }

        [Test]
        public void APhotoThatFailsGivesThePlaceholder()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetAccount("G:42", "Local Player", null, false, false);
                GameCenterPlatform.Authenticate();
                GameCenterHost.Settle(1);
                Assert.AreEqual(76, GameCenterPlatform.GetUserImage().width);
                Assert.IsTrue(GameCenterPlatform.GetAuthenticated());
            }
        }

        [Test]
        public void AScriptExceptionInADeliveredResultIsLoggedAndTheEntryRemoved()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SignIn();
                GameCenterHost.Settle(1);
                GameCenterPlatform.InternalReportScore(1, "b", (Action<bool>)(ok => { throw new InvalidOperationException("boom"); }));
                bool second = false;
                GameCenterPlatform.InternalReportScore(2, "b", (Action<bool>)(ok => second = ok));
                GameCenterHost.Settle(1);
                Assert.LogContains("InvalidOperationException: boom");
                Assert.AreEqual(1, GameCenterHost.QueueLength());
                Engine.StepFrames(1);
                Assert.IsTrue(second);
            }
        }

        // A behaviour signs in; its callback runs in the player loop, after LateUpdate of the same
        // frame (the Game Center slot is in PostLateUpdate).
        [Test]
        public void ABehavioursSignInCallbackRunsInThePlayerLoop()
        {
            using (new GameCenterSession())
            {
                GameCenterHost.SetAccount("G:42", "Local Player", null, false, false);
                var gameObject = new GameObject("Signing in");
                SigningIn behaviour = gameObject.AddComponent<SigningIn>();
                Engine.StepFrames(1);
                Assert.IsTrue(behaviour.asked);
                GameCenterHost.Drain();
                Assert.IsNull(behaviour.result);
                Engine.StepFrames(1);
                Assert.AreEqual(true, behaviour.result);
                Assert.AreEqual(behaviour.lateUpdateFrame, behaviour.callbackFrame);
                KestuEngine.Object.DestroyImmediate(gameObject);
            }
        }
    }

    public class SigningIn : MonoBehaviour
    {
        public bool asked;
        public bool? result;
        public int lateUpdateFrame = -1;
        public int callbackFrame = -2;

        void Update()
        {
            if (asked)
                return;
            asked = true;
            ISocialPlatform platform = new GameCenterPlatform();
            platform.Authenticate(platform.localUser, ok =>
            {
                result = ok;
                callbackFrame = Time.frameCount;
            });
        }

        void LateUpdate()
        {
            lateUpdateFrame = Time.frameCount;
        }
    }
}
