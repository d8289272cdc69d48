using System;
using KestuEngine;
using KestuEngine.UI;
using KestuTest;
using Object = KestuEngine.Object;

namespace ReactionChecks
{
    // Sliding blocks in the ball laboratory: a kinematic block on the block layer in cell (0, 0)
    // between end points at (2.5, 0.5) and (-1.5, 0.5) under one parent.
    public class SlidingBlocks
    {
        static global::ParentedMover Block(string name, float x, float y, bool horizontal, Vector2 endA, Vector2 endB)
        {
            var parent = new GameObject(name + " track");
            parent.SetActive(false);
            GameObject block = BallLab.Body(name, x, y, GameConstants.Layers[6], RigidbodyType2D.Kinematic);
            BallLab.Trigger(block, 0.9f, 0.9f);
            block.transform.SetParent(parent.transform, true);
            foreach (Vector2 end in new[] {endB, endA})
            {
                var anchor = new GameObject(name + " end " + end);
                anchor.transform.SetParent(parent.transform, false);
                anchor.transform.position = new Vector3(end.x, end.y, 0f);
                anchor.AddComponent<global::SlideAnchor>();
            }
            var mover = block.AddComponent<global::ParentedMover>();
            mover.Horizontal = horizontal;
            parent.SetActive(true);
            GameHost.NextFrame(0.02);
            return mover;
        }

        static global::ParentedMover Block(BallLab lab)
        {
            return Block("block", 0.5f, 0.5f, true, new Vector2(-1.5f, 0.5f), new Vector2(2.5f, 0.5f));
        }

        static PointerEventArgs Swipe(float dx, float dy)
        {
            var data = new PointerEventArgs(null);
            data.pressScreenPosition = new Vector2(100f, 100f);
            data.pointerPosition = new Vector2(100f + dx, 100f + dy);
            return data;
        }

        // Swipes measured from the press: along the axis from 30 pixels on; the sign picks the side.
        [TestCase(29f, 0f, false, 1)]
        [TestCase(30f, 0f, true, 1)]
        [TestCase(-30f, 0f, true, 0)]
        [TestCase(21.3f, 21.2f, true, 1)]
        [TestCase(0f, 40f, false, 1)]
        [TestCase(10f, -40f, false, 1)]
        public void ASwipeAlongTheAxisLiftsTheBlock(float dx, float dy, bool lifts, int side)
        {
            var lab = new BallLab(10.0);
            global::ParentedMover mover = Block(lab);
            Assert.AreEqual(new Vector3(-1.5f, 0.5f, 0f), mover.anchors[0].transform.position, "the smaller end first");
            ((DragEndReceiver)mover).HandleDragEnd(Swipe(dx, dy));
            Assert.AreEqual(lifts, mover.Lifted);
            Assert.AreEqual(side, mover.side);
            Assert.AreEqual(GameConstants.Layers[lifts ? 7 : 6], mover.gameObject.layer);
            Assert.LogIsEmpty();
            lab.End();
        }

        // Side 1 heads for the second end point (2.5), side 0 for the first (-1.5); each arrival
        // turns the block to the other end and clears the balls where it stops.
        [Test]
        public void ASlideArrivesOnItsEndPointAndTurns()
        {
            var lab = new BallLab(10.0);
            global::ParentedMover mover = Block(lab);
            global::Ball waiting = lab.pool.Spawn(1, new Vector2(2.5f, 0.5f));
            waiting.stepRate = 0.0;
            waiting.SetDirection(1f, 1f);
            mover.side = 1;
            mover.SetLifted(true);
            mover.StartSlide();
            Assert.AreEqual(0.5f, mover.track.from);
            Assert.AreEqual(2.5f, mover.track.to);
            lab.FixedStep();
            Shots.Near(new Vector2(0.5f + 8.583333f * 0.02f, 0.5f), mover.body.position, 1e-5f, "at the slide speed");
            lab.StepUntil(() => !mover.Lifted, 30);
            lab.FixedStep();
            Assert.AreEqual(new Vector2(2.5f, 0.5f), mover.body.position, "on the end point");
            Assert.AreEqual(0, mover.side, "turned to the other end");
            Assert.AreEqual(0.0, waiting.expiryTime, "the ball there is expired");

            mover.SetLifted(true);
            mover.StartSlide();
            lab.StepUntil(() => !mover.Lifted, 60);
            lab.FixedStep();
            Assert.AreEqual(new Vector2(-1.5f, 0.5f), mover.body.position);
            Assert.AreEqual(1, mover.side);
            Assert.LogIsEmpty();
            lab.End();
        }

        // Board cells on the track count the block through their trigger messages as it passes;
        // its own count in a cell it enters is no block in its way. A cell held by a resting
        // block further on stops it at the cell before.
        [TestCase(false, 2.5f, new[] {0, 0, 2})]
        [TestCase(true, 1.5f, new[] {0, 2, 2})]
        public void CellsCountAPassingBlockThroughTheirTriggers(bool heldAhead, float stop, int[] counts)
        {
            var lab = new BallLab(10.0);
            global::ParentedMover mover = Block(lab);
            var cells = new[] {BallLab.Cell("cell 0", 0.5f, 0.5f), BallLab.Cell("cell 1", 1.5f, 0.5f), BallLab.Cell("cell 2", 2.5f, 0.5f)};
            if (heldAhead)
            {
                // A resting block standing on the last cell, not on the track's line of stops.
                global::ParentedMover other = Block("other", 2.5f, 0.5f, true, new Vector2(2.5f, 1.5f), new Vector2(2.5f, -1.5f));
                other.SetLifted(false);
            }
            lab.FixedStep();
            Assert.AreEqual(heldAhead ? 2 : 0, cells[2].Occupants, "the last cell before the slide");
            mover.side = 1;
            mover.SetLifted(true);
            mover.StartSlide();
            lab.StepUntil(() => !mover.Lifted, 40);
            lab.FixedStep();
            Assert.AreEqual(new Vector2(stop, 0.5f), mover.body.position, "where the slide ended");
            for (int i = 0; i < cells.Length; i++)
                Assert.AreEqual(counts[i], cells[i].Occupants, cells[i].name);
            Assert.LogIsEmpty();
            lab.End();
        }

        // An actor or a block in the next cell: the slide ends at once where it started.
        [TestCase(2)]
        [TestCase(6)]
        public void ATakenNextCellEndsTheSlideAtOnce(int layer)
        {
            var lab = new BallLab(10.0);
            global::ParentedMover mover = Block(lab);
            BallLab.StaticTrigger("taken", 1.5f, 0.5f, GameConstants.Layers[layer], 0.9f);
            lab.FixedStep();
            mover.side = 1;
            mover.SetLifted(true);
            mover.StartSlide();
            Assert.AreEqual(0, mover.track.Direction, "no way to go");
            lab.FixedStep();
            Assert.IsFalse(mover.Lifted, "ended in the next step");
            lab.FixedStep();
            Assert.AreEqual(new Vector2(0.5f, 0.5f), mover.body.position, "not moved");
            Assert.LogIsEmpty();
            lab.End();
        }

        // A horizontal block running right meets a vertical one running down beside it: only
        // the one heading into the other stops at its cell.
        [TestCase(false)]
        [TestCase(true)]
        public void OfTwoCrossingBlocksTheOneMovingIntoTheOtherStops(bool reversed)
        {
            var lab = new BallLab(10.0);
            global::ParentedMover a = Block("a", 0.5f, 0.5f, true, new Vector2(-1.5f, 0.5f), new Vector2(3.5f, 0.5f));
            global::ParentedMover b = Block("b", 1.5f, 0.5f, false, new Vector2(1.5f, 3.5f), new Vector2(1.5f, -2.5f));
            a.side = 1;
            b.side = 0;
            a.SetLifted(true);
            b.SetLifted(true);
            a.StartSlide();
            b.StartSlide();
            Assert.AreEqual(3.5f, a.track.to);
            Assert.AreEqual(-2.5f, b.track.to);
            if (reversed)
                b.Meet(a);
            else
                a.Meet(b);
            Assert.AreEqual(0.5f, a.track.to, "a headed into b: stopped at its cell");
            Assert.AreEqual(-2.5f, b.track.to, "b runs on");
            Log.Drain();
            lab.End();
        }

        // The same meeting through the blocks' trigger messages: a runs right from (0.5, 0.5), b
        // down from (2.5, 3.5); when b reaches a's row it is the one heading into a, so b stops at
        // the cell it is in and a runs on to its end, whichever block's message comes first.
        [TestCase(false)]
        [TestCase(true)]
        public void CrossingBlocksMeetThroughTheirTriggers(bool bMadeFirst)
        {
            var lab = new BallLab(10.0);
            global::ParentedMover a = null, b = null;
            if (bMadeFirst)
                b = Block("b", 2.5f, 3.5f, false, new Vector2(2.5f, 4.5f), new Vector2(2.5f, -2.5f));
            a = Block("a", 0.5f, 0.5f, true, new Vector2(-1.5f, 0.5f), new Vector2(3.5f, 0.5f));
            if (!bMadeFirst)
                b = Block("b", 2.5f, 3.5f, false, new Vector2(2.5f, 4.5f), new Vector2(2.5f, -2.5f));
            a.gameObject.AddComponent<global::SlideBlocker>();
            b.gameObject.AddComponent<global::SlideBlocker>();
            a.side = 1;
            b.side = 0;
            a.SetLifted(true);
            b.SetLifted(true);
            a.StartSlide();
            b.StartSlide();
            lab.StepUntil(() => !a.Lifted && !b.Lifted, 80);
            lab.FixedStep();
            Assert.AreEqual(new Vector2(3.5f, 0.5f), a.body.position, "a ran on to its end");
            Assert.AreEqual(new Vector2(2.5f, 1.5f), b.body.position, "b stopped at its cell");
            Assert.LogIsEmpty();
            lab.End();
        }

        // A lifted block lets the ball through; a resting one bounces it.
        [TestCase(true, 1f)]
        [TestCase(false, -1f)]
        public void ABallPassesALiftedBlockAndBouncesOffAResting(bool lifted, float dyAfter)
        {
            var lab = new BallLab(10.0);
            global::ParentedMover mover = Block(lab);
            if (lifted)
                mover.SetLifted(true);
            global::Ball ball = lab.pool.Spawn(1, new Vector2(0f, 0f));
            ball.Shoot(false, new Vector2(0f, -0.5f), 9.75, new Vector2(1f, 1f));
            BallLab.WriteRecord(ball, mover, new Vector2(0.5f, 0f), 10.0);
            lab.FixedStep();
            Assert.AreEqual(new Vector2(1f, dyAfter), ball.Direction);
            Assert.IsTrue(ball.currentTarget == null, "not held by the block");
            Assert.LogIsEmpty();
            lab.End();
        }

        // On the track: on its line within 0.1 and between the end points widened by 0.1.
        [TestCase(-1.6f, 0.5f, true)]
        [TestCase(2.6f, 0.55f, true)]
        [TestCase(2.65f, 0.5f, false)]
        [TestCase(0.5f, 0.65f, false)]
        public void CellsOnTheTrack(float x, float y, bool onTrack)
        {
            var lab = new BallLab(10.0);
            global::ParentedMover mover = Block(lab);
            Assert.AreEqual(onTrack, mover.OnTrack(x, y));
            lab.End();
        }

        [Test]
        public void ABoardCellChangesItsLayerOnlyWhenTheCountCrossesZero()
        {
            GameHost.Start();
            var cleanup = new SceneSweep();
            global::SpriteLayerSwitcher cell = BallLab.Cell("cell", 0.5f, 0.5f);
            int free = GameConstants.Layers[4];
            int taken = GameConstants.Layers[5];
            foreach (var step in new[] {new[] {1, 1}, new[] {1, 1}, new[] {0, 1}, new[] {0, 0}})
            {
                bool arrived = step[0] == 1;
                cell.ChangeOccupants(arrived);
                Assert.AreEqual(step[1] == 1 ? taken : free, cell.gameObject.layer, "after " + cell.Occupants);
            }
            Assert.AreEqual(0, cell.Occupants);
            cleanup.Sweep();
        }
    }
}
