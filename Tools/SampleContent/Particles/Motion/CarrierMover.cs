using KestuEngine;

// Carries the emitter along x at 3 units a second.
public class CarrierMover : MonoBehaviour
{
    public const float Speed = 3.0f;

    void Update()
    {
        transform.position = new Vector3(Speed * Time.time, 0.0f, 0.0f);
    }
}
