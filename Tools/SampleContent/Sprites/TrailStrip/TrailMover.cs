using KestuEngine;

// Moves its object along x from -3 at 6 units a second of game time up to 1.5, where it stops,
// and tells where the head of its trail is each frame.
public class TrailMover : MonoBehaviour
{
    void Update()
    {
        float x = Mathf.Min(-3f + 6f * Time.time, 1.5f);
        transform.position = new Vector3(x, 0, 0);
        Debug.Log("frame " + Time.frameCount + " head " + x.ToString("R"));
    }
}
