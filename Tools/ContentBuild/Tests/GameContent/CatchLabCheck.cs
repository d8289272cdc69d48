using System;
using KestuEngine;

// The catch laboratory in the player: a launcher at (0.5, -2) fires one ball of variant 2 up and
// to the right on a pulse; it meets a catcher of variant 2 at (3.5, 1) on its corner (3, 0.5),
// which tells the rising figure through the board cell on its own object (the scene lists the
// catcher before the figure, so it joins the figure when the figure wakes). After the release a
// second launcher at the same place fires one ball of variant 1, which the catcher lets pass.
// Times are printed from each ball's pulse.
public class CatchLabCheck : MonoBehaviour
{
    public BallLauncher launcher;
    public BallLauncher otherLauncher;
    public VariantCatcher catcher;
    public AnimatedActor figure;

    Ball ball, other;
    double pulse = -1.0, otherPulse = -1.0, otherContact = -1.0;
    double catchTime = -1.0;
    int level = -2;
    bool holding, released, expired, approached, passed;

    void Start()
    {
        launcher.Toggle();
    }

    static string From(double t, double origin) { return "pulse + " + (t - origin).ToString("F3") + " s"; }
    string At(double t) { return From(t, pulse); }

    static Ball Find(int variant)
    {
        foreach (Ball candidate in FindObjectsOfType<Ball>())
        {
            if (candidate.enabled && candidate.Variant == variant)
                return candidate;
        }
        return null;
    }

    void FixedUpdate()
    {
        if (ball == null)
        {
            ball = Find(2);
            if (ball == null)
                return;
            pulse = GameClock.FixedTime - ball.launchLag;
            launcher.Toggle();
        }
        if (!approached && ball.PendingHitCount > 0 && ball.currentTarget != null)
        {
            approached = true;
            HitRecord record = ball.hitRecords[ball.head];
            Debug.Log("CatchLab: met by " + record.target.name + " at " + record.contactPosition.x.ToString("R") + ", " +
                      record.contactPosition.y.ToString("R") + ", contact at " + At(record.contactTime));
        }
        if (!expired && ball.expiryTime == 0.0)
        {
            expired = true;
            Debug.Log("CatchLab: the ball expires in the fixed step at " + At(GameClock.FixedTime));
        }
        Poll();
        if (released)
            FollowOther();
    }

    void FollowOther()
    {
        if (other == null)
        {
            other = Find(1);
            if (other == null)
                return;
            otherPulse = GameClock.FixedTime - other.launchLag;
            otherLauncher.Toggle();
        }
        if (otherContact < 0.0 && other.PendingHitCount > 0 && other.currentTarget != null)
        {
            HitRecord record = other.hitRecords[other.head];
            otherContact = record.contactTime;
            Debug.Log("CatchLab: the other variant met by " + record.target.name + ", contact at " + From(otherContact, otherPulse));
        }
        if (!passed && otherContact >= 0.0 && GameClock.FixedTime >= otherContact + 0.5)
        {
            passed = true;
            Debug.Log("CatchLab: the other variant " + (other.expiryTime == 0.0 ? "expired" : "passes on") + " towards " + other.DirectionX + ", " +
                      other.DirectionY + ", the catcher " + (catcher.animator.GetBool(GameConstants.ParameterHashes[3]) ? "holding" : "not holding") +
                      ", figure level " + figure.Level);
        }
    }

    void Update()
    {
        if (pulse >= 0.0)
            Poll();
    }

    void Poll()
    {
        if (catcher.catchTime != catchTime)
        {
            catchTime = catcher.catchTime;
            if (catchTime != -1.0)
                Debug.Log("CatchLab: catch set for " + At(catchTime) + ", release for " + At(catcher.releaseTime) + ", figure cells " + figure.cells.Count);
        }
        bool active = catcher.animator.GetBool(GameConstants.ParameterHashes[3]);
        if (active != holding)
        {
            holding = active;
            Debug.Log("CatchLab: catcher " + (active ? "holds" : "lets go") + " at " + At(GameClock.Time));
            if (!active && !released)
            {
                released = true;
                otherLauncher.Toggle();
            }
        }
        if (figure.Level != level)
        {
            level = figure.Level;
            Debug.Log("CatchLab: figure level " + level + " of stages " + figure.StageCount + " at " + At(GameClock.Time));
        }
    }
}
