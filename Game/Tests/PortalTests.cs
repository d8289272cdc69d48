using System;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace ReactionChecks
{
    // Step portals, directional reactions and curve triggers on the 240 bpm clock (steps of
    // 0.25 s): records written as the ball writes them, the lab's fixed steps taken by hand.
    public class Portals
    {
        static global::StepPortal Portal(string name, float x, float y)
        {
            GameObject holder = BallLab.Body(name, x, y, GameConstants.Layers[0], RigidbodyType2D.Static);
            holder.SetActive(false);
            var portal = holder.AddComponent<global::StepPortal>();
            var exit = new GameObject(name + " exit").transform;
            exit.SetParent(holder.transform, false);
            portal.exitMarker = exit;
            portal.flash = new GameObject(name + " flash").AddComponent<ParticleSystem>();
            return portal;
        }

        static void StepTo(BallLab lab, double t)
        {
            while (GameClock.FixedTime < t - 1e-9)
                lab.FixedStep();
        }

        // Met on its faced right side, a portal bounces the ball like any beat reaction.
        [Test]
        public void AFacedSideReflects()
        {
            var lab = new BallLab(10.0);
            lab.Clock240();
            global::StepPortal portal = Portal("A", 0.5f, 0.5f);
            portal.gameObject.SetActive(true);
            global::Ball ball = lab.pool.Spawn(1, new Vector2(1.5f, 0f));
            ball.Shoot(false, new Vector2(1.5f, 0f), 9.875, new Vector2(-1f, 1f));
            BallLab.WriteRecord(ball, portal, new Vector2(1f, 0.5f), 10.0);
            StepTo(lab, 10.1);
            Assert.AreEqual(new Vector2(1f, 1f), ball.Direction, "reflected");
            Assert.AreEqual(new Vector2(1f, 0.5f), ball.origin);
            Assert.AreEqual(0, EffectState.Of(portal.flash).plays);
            Assert.LogIsEmpty();
            lab.End();
        }

        // Met on the left side running down (neither in the flags 3), the ball leaves the partner
        // at its exit, a quarter step after the contact, as a fresh ball; the partner lets that
        // ball's first contact go.
        [Test]
        public void AnotherSideSendsAFreshBallOutOfThePartner()
        {
            var lab = new BallLab(10.0);
            lab.Clock240();
            global::StepPortal a = Portal("A", 0.5f, 0.5f);
            global::StepPortal b = Portal("B", 5.5f, 0.5f);
            a.gameObject.SetActive(true);
            b.gameObject.SetActive(true);
            Assert.AreSame(b, a.partner);
            Assert.AreSame(a, b.partner);
            // The exit sits opposite the faced corner: 0.3535534 toward down-left.
            var exit = new Vector2(5.5f - 0.25f, 0.5f - 0.25f);
            Shots.Near(exit, b.ExitPosition, 1e-6f, "the partner's exit");

            global::Ball ball = lab.pool.Spawn(2, new Vector2(-0.5f, 1f));
            ball.Shoot(false, new Vector2(-0.5f, 1f), 9.875, new Vector2(1f, -1f));
            BallLab.WriteRecord(ball, a, new Vector2(0f, 0.5f), 10.0);
            Assert.AreEqual(8, ball.hitRecords[0].side);
            Assert.AreEqual(4, ball.hitRecords[0].tangent);
            while (GameClock.FixedTime < 10.0625 - 1e-9)
            {
                Assert.IsTrue(ball.expiryTime > 0.0, "still running at " + GameClock.FixedTime);
                lab.FixedStep();
            }
            Assert.AreEqual(0.0, ball.expiryTime, "the old ball ends at its next step");
            Assert.AreEqual(1, b.ignoredBalls.Count);
            global::Ball fresh = null;
            foreach (global::Ball ignored in b.ignoredBalls)
                fresh = ignored;
            Assert.AreNotSame(ball, fresh);
            Shots.Near(exit, fresh.origin, 1e-6f, "from the exit");
            Assert.IsTrue(Math.Abs(GameClock.FixedTime - 10.0625 - fresh.launchLag) < 1e-12, "as from 10.0625: " + fresh.launchLag);
            Assert.AreEqual(new Vector2(1f, -1f), fresh.Direction, "the run goes on");
            Assert.AreEqual(2, fresh.Variant);
            Assert.AreEqual(1, EffectState.Of(a.flash).plays);
            Assert.AreEqual(1, EffectState.Of(b.flash).plays);

            Assert.IsFalse(b.CanBeHitBy(fresh, 1, -1), "the first contact is ignored");
            Assert.IsTrue(b.CanBeHitBy(fresh, 1, -1), "the next one is not");
            lab.FixedStep();
            Assert.IsFalse(ball.enabled, "the old ball despawned");
            Assert.LogIsEmpty();
            lab.End();
        }

        [TestCase(1, false)]
        [TestCase(2, true)]
        [TestCase(3, false)]
        public void PortalsPairOnlyAsTwo(int count, bool paired)
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            // Switched on together, as a loaded scene's objects are.
            var scene = new GameObject("scene");
            scene.SetActive(false);
            var portals = new global::StepPortal[count];
            for (int i = 0; i < count; i++)
            {
                portals[i] = Portal("P" + i, i * 2f + 0.5f, 0.5f);
                portals[i].transform.SetParent(scene.transform, false);
                portals[i].gameObject.SetActive(true);
            }
            scene.SetActive(true);
            foreach (global::StepPortal portal in portals)
                Assert.AreEqual(paired, portal.partner != null, portal.name);
            Assert.LogIsEmpty();
            cleanup.Sweep();
        }

        [Test]
        public void ADirectionalReactionPlaysTheStateOfItsDirection()
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            var holder = new GameObject("directional");
            holder.SetActive(false);
            VariantSelector selector = holder.AddComponent<VariantSelector>();
            var reaction = holder.AddComponent<global::DirectionalReaction>();
            ReactionAnimators.On(holder);
            holder.SetActive(true);
            Assert.AreEqual(1, selector.selectedFlag, "facing up");
            GameHost.NextFrame(0.02);
            ReactionAnimators.Entered.Clear();
            reaction.PlayState();
            GameHost.NextFrame(0.02);
            Assert.AreEqual(new[] {"Up"}, ReactionAnimators.Entered.ToArray());
            cleanup.Sweep();
        }

        static global::CurveTriggerReaction Curve(bool vertical)
        {
            GameObject holder = BallLab.Body("curve", 0.5f, 0.5f, GameConstants.Layers[0], RigidbodyType2D.Static);
            holder.SetActive(false);
            holder.AddComponent<VariantSelector>();
            var curve = holder.AddComponent<global::CurveTriggerReaction>();
            curve.vertical = vertical;
            curve.variant = 3;
            curve.pathCurve = new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(0.5f, 0.5f), new Keyframe(1f, 0f));
            ReactionAnimators.On(holder);
            holder.SetActive(true);
            return curve;
        }

        // Met on its left face at 10.0 (a quarter step late: 10.0625), the ball keeps its x run,
        // its y offset follows the path curve for one step, and it leaves with dy reversed.
        [Test]
        public void ACurveTriggerCarriesTheBallAlongItsPathForAStep()
        {
            var lab = new BallLab(10.0);
            lab.Clock240();
            global::CurveTriggerReaction curve = Curve(true);
            Assert.AreEqual(4, curve.Kind());
            var contact = new Vector2(0f, 0.5f);
            global::Ball ball = lab.pool.Spawn(1, new Vector2(-0.5f, 0f));
            ball.Shoot(false, new Vector2(-0.5f, 0f), 9.875, new Vector2(1f, 1f));
            BallLab.WriteRecord(ball, curve, contact, 10.0);
            lab.FixedStep();
            Assert.AreEqual(10.0625, ball.hitRecords[0].contactTime, "a quarter step late");
            Assert.AreEqual(new[] {"set #" + GameConstants.ParameterHashes[9]}, GameAnimators.TakeTriggerLog(), "hit on the left");
            while (GameClock.FixedTime < 10.3125 - 1e-9)
            {
                lab.FixedStep();
                double c = GameClock.FixedTime;
                if (c < 10.0625 || c >= 10.3125)
                    continue;
                float h = (float)((c - 10.0625) / 0.25);
                Shots.Near(contact + new Vector2(h, curve.pathCurve.Evaluate(h)), ball.body.position, 1e-5f, "on the path at " + c);
            }
            Assert.AreEqual(new Vector2(1f, -1f), ball.Direction, "dy reversed");
            Assert.AreEqual(contact + new Vector2(1f, 0f), ball.origin, "from the path's end");
            Assert.IsTrue(Math.Abs(GameClock.FixedTime - 10.3125 - ball.launchLag) < 1e-12, "as from the step's end");
            Assert.LogIsEmpty();
            lab.End();
        }

        [Test]
        public void ABallOfItsVariantIsHeldHighlightedForHalfAStep()
        {
            var lab = new BallLab(10.0);
            lab.Clock240();
            global::CurveTriggerReaction curve = Curve(false);
            Assert.AreEqual(5, curve.Kind());
            global::Ball ball = lab.pool.Spawn(3, new Vector2(-0.5f, 0f));
            ball.Shoot(false, new Vector2(-0.5f, 0f), 9.875, new Vector2(1f, 1f));
            BallLab.WriteRecord(ball, curve, new Vector2(0f, 0.5f), 10.0);
            lab.FixedStep();
            Assert.AreEqual(10.125, ball.hitRecords[0].contactTime, "half a step late");
            Assert.AreEqual(new[] {"set #" + GameConstants.ParameterHashes[8]}, GameAnimators.TakeTriggerLog(), "the hold trigger");
            StepTo(lab, 10.14);
            Assert.IsTrue(ball.highlighted, "held");
            StepTo(lab, 10.25);
            Assert.IsFalse(ball.highlighted, "released");
            Assert.AreEqual(new Vector2(1f, 1f), ball.Direction, "passes on");
            Assert.AreEqual(new Vector2(-0.5f, 0f), ball.origin, "not shot again");
            Assert.LogIsEmpty();
            lab.End();
        }

        [Test]
        public void SetVariantZeroAppliesTheCurrentVariantAgain()
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            global::CurveTriggerReaction curve = Curve(true);
            VariantSelector selector = curve.GetComponent<VariantSelector>();
            Assert.AreEqual(3, selector.selectedIndex, "applied on enable");
            selector.selectedIndex = 0;
            selector.skipUnchanged = false;
            curve.SetVariant(0);
            Assert.AreEqual(3, curve.Variant);
            Assert.AreEqual(3, selector.selectedIndex);
            curve.SetVariant(2);
            Assert.AreEqual(2, selector.selectedIndex);
            cleanup.Sweep();
        }
    }
}
