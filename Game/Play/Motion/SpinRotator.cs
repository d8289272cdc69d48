using KestuEngine;

// Turns its object about the back axis: positive speeds turn clockwise as the camera sees it.
public class SpinRotator : MonoBehaviour
{
    public float speed;

    void Update()
    {
        transform.Rotate(new Vector3(0f, 0f, -1f), speed * Time.deltaTime, Space.Self);
    }
}
