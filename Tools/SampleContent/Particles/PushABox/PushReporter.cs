using KestuEngine;

// Prints the particle collisions its game object hears of, with the frame, and, on a body, the
// body's horizontal speed over each physics step once it moves (scripts read no velocity back,
// so the speed is the step's travel over the step's time).
public class PushReporter : MonoBehaviour
{
    bool started;
    float lastX;
    string lastSpeed = "0.000";

    void OnParticleCollision(GameObject other)
    {
        Debug.Log(name + " OnParticleCollision " + other.name + " " + Time.frameCount);
    }

    void FixedUpdate()
    {
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        if (body == null)
            return;
        float x = body.position.x;
        if (started)
        {
            string speed = ((x - lastX) / Time.fixedDeltaTime).ToString("F3");
            if (speed != lastSpeed)
                Debug.Log(name + " velocity " + speed + " " + Time.frameCount);
            lastSpeed = speed;
        }
        started = true;
        lastX = x;
    }
}
