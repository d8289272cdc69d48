using System;
using KestuEngine;

// The portal laboratory in the player: a launcher at (0.5, -2) fires one ball of variant 2 up
// and to the right on a pulse. It meets the lower face of portal A at (2.5, 0.5), whose faces
// are left and up, so A sends it on: a fresh ball leaves portal B at (-1.5, 3.5) from B's exit,
// opposite B's faced corner, a quarter step after the contact, and B lets its first contact go.
// Times are printed from the pulse.
public class PortalLabCheck : MonoBehaviour
{
    public BallLauncher launcher;

    Ball ball, fresh;
    double pulse = -1.0;
    bool approached, ended, freshMet, held, letGo;
    int steps;

    void Start()
    {
        launcher.Toggle();
    }

    static StepPortal FindPortal(string name)
    {
        foreach (StepPortal portal in FindObjectsOfType<StepPortal>())
        {
            if (portal.name == name)
                return portal;
        }
        return null;
    }

    string At(double t) { return "pulse + " + (t - pulse).ToString("F4") + " s"; }

    void FixedUpdate()
    {
        foreach (StepPortal portal in FindObjectsOfType<StepPortal>())
        {
            if (portal.partner == null)
                Debug.Log("PortalLab: " + portal.name + " has no partner");
        }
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
            Debug.Log("PortalLab: met by " + record.target.name + " at " + record.contactPosition.x.ToString("R") + ", " +
                      record.contactPosition.y.ToString("R") + ", side " + record.side + ", tangent " + record.tangent + ", contact at " + At(record.contactTime));
        }
        if (fresh == null)
        {
            foreach (Ball candidate in FindObjectsOfType<Ball>())
            {
                if (candidate != ball && candidate.enabled)
                    fresh = candidate;
            }
            if (fresh != null)
            {
                double start = GameClock.FixedTime - fresh.launchLag;
                Debug.Log("PortalLab: a fresh ball of variant " + fresh.Variant + " leaves " + fresh.origin.x.ToString("R") + ", " +
                          fresh.origin.y.ToString("R") + " towards " + fresh.DirectionX + ", " + fresh.DirectionY + " as from " + At(start));
            }
        }
        if (!ended && (!ball.enabled || ball.expiryTime == 0.0))
        {
            ended = true;
            Debug.Log("PortalLab: the first ball ends at " + At(GameClock.FixedTime));
        }
        if (fresh != null && !freshMet && fresh.PendingHitCount > 0 && fresh.currentTarget != null)
        {
            freshMet = true;
            HitRecord record = fresh.hitRecords[fresh.head];
            Debug.Log("PortalLab: the fresh ball is next met by " + record.target.name + " at " + At(record.contactTime));
        }
        StepPortal exit = fresh != null ? FindPortal("Portal B") : null;
        if (exit != null && exit.ignoredBalls.Contains(fresh))
            held = true;
        else if (held && !letGo)
        {
            letGo = true;
            Debug.Log("PortalLab: " + exit.name + " has let the fresh ball's first contact go at " + At(GameClock.FixedTime));
        }
        if (fresh != null && steps < 40 && ++steps == 40)
            Debug.Log("PortalLab: 40 steps on the fresh ball is at " + fresh.transform.position.x.ToString("F3") + ", " + fresh.transform.position.y.ToString("F3"));
    }
}
