using KestuEngine;

// Moves its object 0.1 along y every frame.
public class StepMover : MonoBehaviour
{
    public const float Step = 0.1f;

    void Update()
    {
        transform.position = new Vector3(0.0f, Step * Time.frameCount, 0.0f);
    }
}
