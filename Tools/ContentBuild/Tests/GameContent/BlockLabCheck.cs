using System;
using System.Collections.Generic;
using KestuEngine;

// The block laboratory in the player: swipes of the simulator's touches lift the blocks through
// the event system, the lift clip's event starts their slides, and the board cells count them
// through their trigger messages. Every change of a block's lift, slide or rest and of a cell's
// count is printed once, after the frame's physics steps (the game clock steps the world in its
// update, before this check's).
public class BlockLabCheck : MonoBehaviour
{
    class Seen
    {
        public bool lifted;
        public bool sliding;
        public bool measured;
        public bool resting;
        public Vector2 position;
        public double time;
        public int lifts;
        public int count;
        public int layer;
    }

    ParentedMover[] movers;
    SpriteLayerSwitcher[] cells;
    readonly Dictionary<KestuEngine.Object, Seen> seen = new Dictionary<KestuEngine.Object, Seen>();

    void Start()
    {
        movers = FindObjectsOfType<ParentedMover>();
        cells = FindObjectsOfType<SpriteLayerSwitcher>();
        Array.Sort(movers, (a, b) => string.CompareOrdinal(a.name, b.name));
        Array.Sort(cells, (a, b) => a.transform.position.x.CompareTo(b.transform.position.x));
        foreach (ParentedMover mover in movers)
            seen[mover] = new Seen();
        foreach (SpriteLayerSwitcher cell in cells)
            seen[cell] = new Seen {layer = cell.gameObject.layer};
    }

    static string F(float v) { return v.ToString("R"); }

    void Update()
    {
        foreach (ParentedMover mover in movers)
        {
            Seen s = seen[mover];
            Vector2 p = mover.body.position;
            double t = GameClock.FixedTime;
            // The rest's move to the end point takes effect in the next physics step.
            if (s.resting)
            {
                Debug.Log("BlockLab: " + mover.name + " rests at " + F(p.x) + ", " + F(p.y) + ", side " + mover.side);
                s.resting = false;
            }
            if (mover.Lifted && !s.lifted)
                Debug.Log("BlockLab: " + mover.name + " lifted, side " + mover.side + ", at " + Time.time.ToString("F3") + " s, lift " + ++s.lifts);
            // The speed over the first physics steps that move the block.
            if (mover.sliding && s.sliding && !s.measured && p != s.position && t > s.time)
            {
                s.measured = true;
                Vector2 v = (p - s.position) / (float)(t - s.time);
                Debug.Log("BlockLab: " + mover.name + " moves at " + v.x.ToString("F4") + ", " + v.y.ToString("F4"));
            }
            if (mover.sliding && !s.sliding)
            {
                Debug.Log("BlockLab: " + mover.name + " slides from " + F(mover.track.from) + " to " + F(mover.track.to));
                s.measured = false;
            }
            if (!mover.Lifted && s.lifted)
                s.resting = true;
            s.lifted = mover.Lifted;
            s.sliding = mover.sliding;
            s.position = p;
            s.time = t;
        }
        foreach (SpriteLayerSwitcher cell in cells)
        {
            Seen s = seen[cell];
            int layer = cell.gameObject.layer;
            if (cell.Occupants != s.count || layer != s.layer)
                Debug.Log("BlockLab: " + cell.name + " holds " + cell.Occupants + (layer == GameConstants.Layers[5] ? ", occupied" : ", free") +
                          (layer != s.layer ? " (layer changed)" : ""));
            s.count = cell.Occupants;
            s.layer = layer;
        }
    }
}
