using System;
using KestuEngine;

// The reaction laboratory in the player: a launcher fires one ball of variant 2 up and to the
// right from (0.5, -2) on a pulse; it meets the lower face of a diagonal reaction (flags 3) in
// cell (2, 0) running right, a catching face, so the reaction delays the contact by half a step,
// holds the ball and shoots it back from the contact point a step after the predicted contact. A
// grid snapper placed at (1.3, 2.6) stands on its snap from the first frame on.
public class ReactionLabCheck : MonoBehaviour
{
    public BallLauncher launcher;
    public GridSnapper snapped;

    Ball ball;
    double pulse;
    bool snapLogged, approached, shotBack;

    void Start()
    {
        launcher.Toggle();
    }

    void FixedUpdate()
    {
        // Frames have passed since the snapper's first late update.
        if (!snapLogged && Time.frameCount > 2)
        {
            snapLogged = true;
            Vector3 p = snapped.transform.position;
            Debug.Log("ReactionLab: snapped to " + p.x.ToString("R") + ", " + p.y.ToString("R") + (snapped.transform.hasChanged ? " still moved" : ""));
        }
        if (shotBack)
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
        }
        if (!approached && ball.PendingHitCount > 0 && ball.currentTarget != null)
        {
            approached = true;
            HitRecord record = ball.hitRecords[ball.head];
            Debug.Log("ReactionLab: caught by " + record.target.name + " at " + record.contactPosition.x.ToString("R") + ", " + record.contactPosition.y.ToString("R") +
                      ", side " + record.side + ", tangent " + record.tangent + ", pulse + " + (record.contactTime - pulse).ToString("R") + " s");
        }
        if (ball.DirectionX < 0)
        {
            shotBack = true;
            double start = GameClock.FixedTime - ball.launchLag;
            Debug.Log("ReactionLab: shot back from " + ball.origin.x.ToString("R") + ", " + ball.origin.y.ToString("R") + " towards " + ball.DirectionX + ", " +
                      ball.DirectionY + " as from pulse + " + (start - pulse).ToString("R") + " s");
        }
    }
}
