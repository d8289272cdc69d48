using System;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace ReactionChecks
{
    // Constraints applied in the frame's late update when their transform moved, and renderer
    // groups.
    public class TransformConstraints
    {
        static T Watcher<T>(string name, Vector3 at) where T : global::TransformChangeWatcher
        {
            var gameObject = new GameObject(name);
            gameObject.transform.position = at;
            return gameObject.AddComponent<T>();
        }

        // The default entry 3 snaps x to the whole line and y to the half line; a moved flag is
        // cleared by the snap, and an unmoved object is left where it is.
        [Test]
        public void AMovedSnapperLandsOnItsSnapInTheSameFrame()
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            global::GridSnapper snapper = Watcher<global::GridSnapper>("snapper", Vector3.zero);
            Assert.AreEqual(3, snapper.SnapIndex);
            GameHost.NextFrame(0.02);
            snapper.transform.position = new Vector3(1.3f, 2.6f, 0f);
            GameHost.NextFrame(0.02);
            Assert.AreEqual(new Vector3(1f, 2.5f, 0f), snapper.transform.position);
            Assert.IsFalse(snapper.transform.hasChanged, "the snap does not count as a move");

            snapper.transform.position = new Vector3(1.3f, 2.6f, 0f);
            snapper.transform.hasChanged = false;
            GameHost.NextFrame(0.02);
            Assert.AreEqual(new Vector3(1.3f, 2.6f, 0f), snapper.transform.position, "not moved: not touched");
            Assert.LogIsEmpty();
            cleanup.Sweep();
        }

        // Behind a corner-snapping leader at (4, 7), a follower moved to (1.3, 2.6).
        [TestCase(2, 4f, 3f)]
        [TestCase(1, 1f, 7f)]
        [TestCase(0, 4f, 7f)]
        [TestCase(5, 4f, 7f)]
        public void AFollowerTakesOneAxisFromTheLeadersSnap(int axisMode, float x, float y)
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            global::GridSnapper leader = Watcher<global::GridSnapper>("leader", new Vector3(4f, 7f, 0f));
            leader.snapIndex = 1;
            global::LeaderFollowConstraint follower = Watcher<global::LeaderFollowConstraint>("follower", Vector3.zero);
            follower.leader = leader;
            follower.axisMode = axisMode;
            GameHost.NextFrame(0.02);
            follower.transform.position = new Vector3(1.3f, 2.6f, 0.5f);
            GameHost.NextFrame(0.02);
            Assert.AreEqual(new Vector3(x, y, 0.5f), follower.transform.position);
            Assert.AreEqual(new Vector3(4f, 7f, 0f), leader.transform.position);
            follower.leader = null;
            follower.transform.position = new Vector3(1.3f, 2.6f, 0f);
            GameHost.NextFrame(0.02);
            Assert.AreEqual(new Vector3(1.3f, 2.6f, 0f), follower.transform.position, "no leader: unchanged");
            Assert.LogIsEmpty();
            cleanup.Sweep();
        }

        [Test]
        public void ARendererGroupSkipsDestroyedRenderers()
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            var group = new GameObject("group").AddComponent<global::RendererGroup>();
            var renderers = new Renderer[3];
            for (int i = 0; i < renderers.Length; i++)
                renderers[i] = new GameObject("r" + i).AddComponent<SpriteRenderer>();
            group.renderers = renderers;
            Object.DestroyImmediate(renderers[1].gameObject);
            group.SetRenderersEnabled(false);
            Assert.IsFalse(renderers[0].enabled);
            Assert.IsFalse(renderers[2].enabled);
            group.SetRenderersEnabled(true);
            Assert.IsTrue(renderers[0].enabled && renderers[2].enabled);
            Assert.LogIsEmpty();
            cleanup.Sweep();
        }
    }
}
