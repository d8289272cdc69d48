using KestuEngine;

// Says when the renderer of its game object comes into and goes out of a camera's view.
public class VisibilityLog : MonoBehaviour
{
    void OnBecameVisible() { Debug.Log(name + " visible " + Time.frameCount); }

    void OnBecameInvisible() { Debug.Log(name + " invisible " + Time.frameCount); }
}

// Moves the camera far aside after frame 10 and back after frame 20.
public class CameraSwing : MonoBehaviour
{
    void Update()
    {
        if (Time.frameCount == 10)
            transform.position = new Vector3(1000f, 0f, -10f);
        else if (Time.frameCount == 20)
            transform.position = new Vector3(0f, 0f, -10f);
    }
}
