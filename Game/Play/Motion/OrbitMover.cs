using System;
using KestuEngine;

// Moves a decoration round a circle about where it started, or back and forth between x = -3 and
// x = 3; by frame time, the game clock's fixed steps when it has a body, or the audio clock.
public class OrbitMover : MonoBehaviour
{
    public const float TurnLimit = 3f;

    public float speed = 4.0f;
    public bool circular;
    public bool useAudioClock;
    public Vector2 radius = new Vector2(1f, 0f);
    public Rigidbody2D body;
    public float travel = 1.0f;
    public Vector2 shuttleVelocity;
    public Vector2 centre;
    public Vector2 orbitOffset;
    public float angle;
    public double lastAudioTime;
    bool warned;

    void Start()
    {
        body = GetComponent<Rigidbody2D>();
        if (body != null)
        {
            centre = body.position;
        }
        else
        {
            Vector3 p = transform.position;
            centre = new Vector2(p.x, p.y);
        }
        Collider2D collider = GetComponent<Collider2D>();
        if (collider != null)
            collider.enabled = false;
        shuttleVelocity = new Vector2(1f, 0f) * (speed * travel);
        lastAudioTime = AudioNow();
    }

    void Update()
    {
        if (body == null)
            Move(Time.deltaTime);
    }

    void FixedUpdate()
    {
        if (body != null)
            Move((float)GameClock.FixedDeltaTime);
    }

    public void Move(float dt)
    {
        if (useAudioClock)
        {
            double now = AudioNow();
            dt = (float)(now - lastAudioTime);
            lastAudioTime = now;
        }
        if (circular)
        {
            angle += dt * speed;
            double radians = angle * Math.PI / 180.0;
            float s = (float)Math.Sin(radians);
            float c = (float)Math.Cos(radians);
            orbitOffset = new Vector2(radius.x * c - radius.y * s, radius.x * s + radius.y * c);
            Vector2 p = centre + orbitOffset;
            if (!Finite(p))
            {
                Refuse(p);
                return;
            }
            if (body == null)
                transform.position = new Vector3(p.x, p.y, 0f);
            else
                body.MovePosition(p);
            return;
        }
        Vector2 position = Position();
        if ((travel == 1f && position.x > TurnLimit) || (travel == -1f && position.x < -TurnLimit))
        {
            travel = -travel;
            shuttleVelocity = new Vector2(1f, 0f) * (speed * travel);
        }
        if (!Finite(shuttleVelocity))
        {
            Refuse(shuttleVelocity);
            return;
        }
        if (body == null)
        {
            Vector2 step = shuttleVelocity * Time.deltaTime;
            transform.Translate(new Vector3(step.x, step.y, 0f), Space.Self);
        }
        else
        {
            body.MovePosition(body.position + shuttleVelocity * (float)GameClock.FixedDeltaTime);
        }
    }

    public static bool Finite(Vector2 v)
    {
        return !float.IsNaN(v.x) && !float.IsInfinity(v.x) && !float.IsNaN(v.y) && !float.IsInfinity(v.y);
    }

    // A speed, radius or centre that is not finite would carry the object or its body off into
    // nothing: the move is skipped, with one warning.
    void Refuse(Vector2 v)
    {
        if (warned)
            return;
        warned = true;
        Debug.LogWarningFormat(this, GameTexts.MoveNotFinite, name, v);
    }

    public Vector2 Position()
    {
        if (body != null)
            return body.position;
        Vector3 p = transform.position;
        return new Vector2(p.x, p.y);
    }

    public static double AudioNow()
    {
        return AudioSettings.dspTime;
    }
}
