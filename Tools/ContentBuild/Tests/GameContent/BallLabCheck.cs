using System;
using KestuEngine;

// The ball laboratory in the player: the game clock steps 2D physics behind the audio clock; a
// launcher switched on fires one ball of variant 2 up and to the right from (0.5, -2) on a pulse
// and is switched off again; the ball meets the lower face of an actor in cell (2, 0), bounces at
// the predicted contact and runs on to a kill border. Checked at every fixed step after the
// balls have run theirs.
public class BallLabCheck : MonoBehaviour
{
    public BallLauncher launcher;

    Ball ball;
    double pulse;
    bool recorded, bounced;
    int runSteps;
    Vector2 firstLag;
    float lagSpread;
    string outcome;

    void Start()
    {
        launcher.Toggle();
    }

    void FixedUpdate()
    {
        if (outcome != null)
            return;
        if (ball == null)
        {
            foreach (Ball candidate in FindObjectsOfType<Ball>())
            {
                if (candidate.enabled)
                    ball = candidate;
            }
            if (ball == null)
                return;
            pulse = GameClock.FixedTime - ball.launchLag;
            launcher.Toggle();
            Debug.Log("BallLab: fired on the pulse at " + pulse.ToString("R") + " s from " + ball.origin.x.ToString("R") + ", " + ball.origin.y.ToString("R") +
                      " towards " + ball.DirectionX + ", " + ball.DirectionY + " with variant " + ball.Variant);
        }
        if (!ball.enabled)
        {
            // The trigger message only marks the ball; its own fixed step despawns it.
            float x = ball.transform.position.x;
            bool atBorder = x >= 6.3f && x <= 7.5f && GameClock.FixedTime < pulse + 8.0;
            outcome = atBorder ? "BallLab: despawned in a fixed step at the kill border" : "BallLab: despawned early at " + x;
            Debug.Log(outcome);
            return;
        }
        if (!recorded && ball.PendingHitCount > 0)
        {
            recorded = true;
            HitRecord record = ball.hitRecords[ball.head];
            Debug.Log("BallLab: contact with " + record.target.name + " at " + record.contactPosition.x.ToString("R") + ", " + record.contactPosition.y.ToString("R") +
                      ", side " + record.side + ", tangent " + record.tangent + ", pulse + " + (record.contactTime - pulse).ToString("R") + " s");
        }
        if (!bounced && ball.DirectionY < 0)
        {
            bounced = true;
            Debug.Log("BallLab: bounced from " + ball.origin.x.ToString("R") + ", " + ball.origin.y.ToString("R") + " towards " + ball.DirectionX + ", " +
                      ball.DirectionY + (GameClock.FixedTime >= pulse + 1.0 ? " not before the contact" : " ahead of its contact"));
            return;
        }
        if (bounced && runSteps < 64)
        {
            // The world follows the grid one world step behind the fixed update that read the
            // clock: a constant lag, never a drift.
            float run = (float)(2.0 * (GameClock.FixedTime - (pulse + 1.0)));
            Vector2 lag = ball.body.position - new Vector2(2.5f + run, -run);
            if (runSteps == 0)
                firstLag = lag;
            lagSpread = Math.Max(lagSpread, (lag - firstLag).magnitude);
            if (++runSteps == 64)
                Debug.Log("BallLab: 64 fixed steps on the run, the lag behind the grid " + (lagSpread <= 1e-4f ? "constant" : "drifting by " + lagSpread) +
                          (firstLag.magnitude <= 0.0566f ? ", at most one world step" : ", more than a world step: " + firstLag));
        }
    }
}
