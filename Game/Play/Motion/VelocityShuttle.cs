using KestuEngine;

// Sends its body back and forth between x = -3 and x = 3 by velocity, or spins it.
public class VelocityShuttle : MonoBehaviour
{
    public float speed = 4.0f;
    public bool spin;
    public Rigidbody2D body;
    public float travel = 1.0f;

    void Start()
    {
        Collider2D collider = GetComponent<Collider2D>();
        if (collider != null)
            collider.enabled = false;
        body = GetComponent<Rigidbody2D>();
        Apply();
    }

    public void Apply()
    {
        if (!OrbitMover.Finite(new Vector2(speed, travel)))
        {
            Debug.LogWarningFormat(this, GameTexts.MoveNotFinite, name, new Vector2(speed, travel));
            return;
        }
        if (!spin)
            body.velocity = new Vector2(1f, 0f) * (speed * travel);
        else
            body.angularVelocity = speed;
    }

    void FixedUpdate()
    {
        float x = body.position.x;
        if ((travel == 1f && x > OrbitMover.TurnLimit) || (travel == -1f && x < -OrbitMover.TurnLimit))
        {
            travel = -travel;
            Apply();
        }
    }
}
