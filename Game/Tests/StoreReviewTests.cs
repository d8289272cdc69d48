using System;
using KestuEngine;
using KestuTest;
using Platform;
using Object = KestuEngine.Object;

namespace ScreenChecks
{
    // The review request at the chosen level through the shell's review controller of the store
    // kit, remembered in the saved first-launch record of files the test keeps in memory.
    public class StoreReview
    {
        const string RecordFile = "FirstLaunchRecord.json";

        [Test]
        public void TheReviewIsAskedForOnceAtItsLevelAndAgainOnlyWhenTheSystemCouldNotAsk()
        {
            GameHost.Start();
            var sweep = new SceneSweep();
            var files = ScriptableObject.CreateInstance<ProgressFlow.MemoryFiles>();
            var services = new GameObject("Services").AddComponent<PlatformServices>();
            ProgressFlow.Wire(services, "fileManager", new FileManagerReference(), files);
            var manager = new GameObject("Managers").AddComponent<LevelManager>();
            var prompt = manager.gameObject.AddComponent<StoreReviewPrompt>();
            GameHost.NextFrame(0.02);
            int asked = DeviceHost.StoreReviewRequests();
            try
            {
                // Whether the store offers reviews, the level reached, the requests made since the
                // start, whether the record is marked then.
                object[][] arrivals = {
                    new object[] {true, 49, 0, false}, new object[] {true, 51, 0, false},
                    new object[] {false, 50, 0, false}, new object[] {false, 50, 0, false},
                    new object[] {true, 50, 1, true}, new object[] {true, 50, 1, true},
                    new object[] {true, 49, 1, true},
                };
                int previous = -1;
                foreach (object[] arrival in arrivals)
                {
                    DeviceHost.SetStoreReviewAvailable((bool)arrival[0]);
                    manager.RaiseLevelChanged(previous, (int)arrival[1]);
                    previous = (int)arrival[1];
                    string what = "level " + arrival[1] + (((bool)arrival[0]) ? "" : " without the review controller");
                    Assert.AreEqual((int)arrival[2], DeviceHost.StoreReviewRequests() - asked, "requests after " + what);
                    Assert.AreEqual((bool)arrival[3], new FirstLaunchRecord().IsMarked, "marked after " + what);
                }
                Assert.IsTrue(files.Read(RecordFile).Contains("\"marked\":true"), "saved: " + files.Read(RecordFile));

                // As after a restart: a new prompt reads the saved record.
                Object.DestroyImmediate(prompt);
                manager.gameObject.AddComponent<StoreReviewPrompt>();
                GameHost.NextFrame(0.02);
                manager.RaiseLevelChanged(49, 50);
                Assert.AreEqual(1, DeviceHost.StoreReviewRequests() - asked, "never asked again");
            }
            finally
            {
                DeviceHost.SetStoreReviewAvailable(true);
                sweep.Sweep();
            }
        }
    }
}
