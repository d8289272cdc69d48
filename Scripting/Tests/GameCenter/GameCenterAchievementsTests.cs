using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.SocialPlatforms;
using KestuEngine.SocialPlatforms.GameCenter;

namespace KestuTest
{
    // Achievement progress checked against the cache, descriptions with images, the reset, the
    // stored progress and the achievements screen.
    public class GameCenterAchievements
    {
        static ISocialPlatform SignedIn()
        {
            GameCenterHost.SignIn();
            GameCenterHost.Settle(1);
            return new GameCenterPlatform();
        }

        static bool? Report(ISocialPlatform platform, string id, double progress)
        {
            bool? heard = null;
            platform.ReportProgress(id, progress, ok => heard = ok);
            GameCenterHost.Settle(1);
            return heard;
        }

        // The second report would not raise the cached progress: false without GameKit hearing it.
        [TestCase(50.0, 40.0)]
        [TestCase(100.0, 100.0)]
        [TestCase(100.0, 120.0)]
        [TestCase(30.0, 30.0)]
        public void AReportThatWouldNotRaiseTheProgressGivesFalse(double first, double second)
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                Assert.AreEqual(true, Report(platform, "a", first));
                Assert.AreEqual(false, Report(platform, "a", second));
                Assert.AreEqual(1, GameCenterHost.RequestCount("reportAchievements"));
                Assert.AreEqual(true, Report(platform, "b", second));
            }
        }

        [Test]
        public void TheFirstReportLoadsTheAchievementsFirstAndAFailedLoadGivesFalse()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterHost.FailNext("loadAchievements", "offline");
                Assert.AreEqual(false, Report(platform, "a", 10));
                Assert.AreEqual(1, GameCenterHost.RequestCount("loadAchievements"));
                Assert.AreEqual(0, GameCenterHost.RequestCount("reportAchievements"));
                // The next report loads again, then reports.
                Assert.AreEqual(true, Report(platform, "a", 10));
                Assert.AreEqual(2, GameCenterHost.RequestCount("loadAchievements"));
                Assert.AreEqual(1, GameCenterHost.RequestCount("reportAchievements"));
                // The cache is made: no more loads.
                Assert.AreEqual(true, Report(platform, "a", 20));
                Assert.AreEqual(2, GameCenterHost.RequestCount("loadAchievements"));
            }
        }

        [TestCase(true, "banner")]
        [TestCase(false, "quiet")]
        public void EveryReportCarriesTheBannerSetting(bool banner, string expected)
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterPlatform.ShowDefaultAchievementCompletionBanner(banner);
                Report(platform, "a", 10);
                Report(platform, "a", 20);
                Assert.AreEqual(new[] {"a 10.0 " + expected, "a 20.0 " + expected}, GameCenterHost.ReportedAchievements());
            }
        }

        [Test]
        public void NoDescriptionsClearNowAndCallBackThroughTheQueue()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterPlatform.s_AchievementDescriptions = new AchievementDescription[3];
                IAchievementDescription[] heard = null;
                platform.LoadAchievementDescriptions(descriptions => heard = descriptions);
                GameCenterHost.Drain();
                Assert.AreEqual(0, GameCenterPlatform.s_AchievementDescriptions.Length);
                Assert.IsNull(heard);
                Assert.AreEqual(1, GameCenterHost.QueueLength());
                Engine.StepFrames(1);
                Assert.AreEqual(0, heard.Length);
                Assert.LogContains("No achievement descriptions returned");
            }
        }

        // A failed load is logged by the system log and answers with no descriptions (both queued).
        [Test]
        public void AFailedDescriptionLoadClearsThroughTheQueue()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterPlatform.s_AchievementDescriptions = new AchievementDescription[3];
                GameCenterHost.FailNext("loadDescriptions", "offline");
                IAchievementDescription[] heard = null;
                platform.LoadAchievementDescriptions(descriptions => heard = descriptions);
                GameCenterHost.Drain();
                Assert.AreEqual(new[] {"Failed to load achievement descriptions offline\n"}, GameCenterHost.TakeSystemLog());
                Assert.AreEqual(2, GameCenterHost.QueueLength());
                Assert.AreEqual(3, GameCenterPlatform.s_AchievementDescriptions.Length);
                Engine.StepFrames(2);
                Assert.AreEqual(0, heard.Length);
                Log.Drain();
            }
        }

        // The callback waits for every image; an image that fails leaves the description without one.
        [Test]
        public void DescriptionsArriveWithTheirImagesBeforeTheCallback()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                GameCenterHost.AddDescription("first", "First", false, 10, GameCenterHost.WritePhoto("first", 2, 3));
                GameCenterHost.AddDescription("secret", "Secret", true, 50, null);
                long images = Calls.Count("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:SetAchievementDescriptionImage");
                IAchievementDescription[] heard = null;
                platform.LoadAchievementDescriptions(descriptions => heard = descriptions);
                GameCenterHost.Settle(1);
                Assert.AreEqual(images + 1, Calls.Count("KestuEngine.SocialPlatforms.GameCenter.GameCenterPlatform:SetAchievementDescriptionImage"));
                Assert.AreEqual(2, heard.Length);
                Assert.AreEqual("First", heard[0].title);
                Assert.AreEqual("Got First", heard[0].achievedDescription);
                Assert.AreEqual("Get First", heard[0].unachievedDescription);
                Assert.AreEqual(10, heard[0].points);
                Assert.AreEqual(2, heard[0].image.width);
                Assert.AreEqual(3, heard[0].image.height);
                Assert.IsTrue(heard[1].hidden);
                Assert.IsNull(heard[1].image);
            }
        }

        // Loaded progress is converted, logged line by line, and replaces the cache; the reset
        // leaves the cache as it was.
        [Test]
        public void LoadedAchievementsReplaceTheCacheAndTheResetKeepsIt()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                Assert.AreEqual(true, Report(platform, "a", 100));
                IAchievement[] heard = null;
                platform.LoadAchievements(achievements => heard = achievements);
                GameCenterHost.Settle(1);
                Assert.AreEqual(1, heard.Length);
                Assert.AreEqual("a", heard[0].id);
                Assert.IsTrue(heard[0].completed);
                Assert.AreEqual(100.0, heard[0].percentCompleted);
                string[] log = GameCenterHost.TakeSystemLog();
                Assert.AreEqual(1, log.Length);
                Assert.IsTrue(log[0].StartsWith("Nr 0: a - 1 - "), log[0]);

                bool? reset = null;
                GameCenterPlatform.ResetAllAchievements(ok => reset = ok);
                GameCenterHost.Settle(1);
                Assert.AreEqual(true, reset);
                // Still cached at 100: suppressed until loaded again.
                Assert.AreEqual(false, Report(platform, "a", 50));
                platform.LoadAchievements(achievements => heard = achievements);
                GameCenterHost.Settle(1);
                Assert.AreEqual(0, heard.Length);
                Log.Drain();
                Assert.AreEqual(true, Report(platform, "a", 50));
            }
        }

        // The progress outlives a relaunch of the service (the file is read again); a damaged file
        // is logged, answers with an error and is left as it was.
        [Test]
        public void ProgressIsStoredAndADamagedFileIsKept()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                Report(platform, "a", 25);
                GameCenterHost.ReloadStore();
                IAchievement[] heard = null;
                platform.LoadAchievements(achievements => heard = achievements);
                GameCenterHost.Settle(1);
                Assert.AreEqual(25.0, heard[0].percentCompleted);

                GameCenterHost.WriteStoreFile("{\"achievements\": ");
                GameCenterHost.TakeSystemLog();
                platform.LoadAchievements(achievements => heard = achievements);
                GameCenterHost.Settle(1);
                Assert.AreEqual(0, heard.Length);
                string[] log = GameCenterHost.TakeSystemLog();
                Assert.AreEqual("Failed to load achievements The Game Center data file is damaged\n", log[log.Length - 1]);
                Assert.AreEqual(false, Report(new GameCenterPlatform(), "z", 10));
                Assert.AreEqual("{\"achievements\": ", GameCenterHost.StoreFile());
                Log.Drain();
            }
        }

        [Test]
        public void AProgressThatIsNotANumberIsLoggedAndGivesFalse()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                bool? heard = null;
                platform.ReportProgress("a", double.NaN, ok => heard = ok);
                Assert.LogContains("ReportProgress: the progress is not a finite number");
                GameCenterHost.Settle(1);
                Assert.AreEqual(false, heard);
                Assert.AreEqual(0, GameCenterHost.RequestCount("reportAchievements"));
            }
        }

        [Test]
        public void ANullIdentifierReportsUnderTheEmptyOne()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                bool? heard = null;
                platform.ReportProgress(null, 10, ok => heard = ok);
                GameCenterHost.Settle(2);
                Assert.AreEqual(true, heard);
                Assert.AreEqual(new[] {" 10.0 quiet"}, GameCenterHost.ReportedAchievements());
                Assert.LogIsEmpty();
            }
        }

        [Test]
        public void TheAchievementsScreenTakesTheFocusUntilClosed()
        {
            using (new GameCenterSession())
            {
                ISocialPlatform platform = SignedIn();
                platform.ShowAchievementsUI();
                Assert.AreEqual("1   0", GameCenterHost.PresentedScreen());
                Assert.IsFalse(GameCenterHost.HasFocus());
                GameCenterHost.CloseScreen();
                Assert.AreEqual("", GameCenterHost.PresentedScreen());
                Assert.IsTrue(GameCenterHost.HasFocus());
                // A new screen each time.
                platform.ShowAchievementsUI();
                Assert.AreEqual("1   0", GameCenterHost.PresentedScreen());
                GameCenterHost.CloseScreen();
            }
        }
    }
}
