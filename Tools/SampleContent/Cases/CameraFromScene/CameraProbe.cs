using KestuEngine;

// Reads the scene's main camera: its stored size, and the world point 10 units in front of the
// middle of the screen.
public class CameraProbe : MonoBehaviour
{
    static string Text(Vector3 v)
    {
        return "(" + v.x.ToString("F3") + ", " + v.y.ToString("F3") + ", " + v.z.ToString("F3") + ")";
    }

    void Start()
    {
        Camera camera = Camera.main;
        Debug.Log("Camera from scene: size " + camera.orthographicSize);
        Vector3 centre = camera.ScreenToWorldPoint(new Vector3(Screen.width / 2f, Screen.height / 2f, 10f));
        Debug.Log("Camera from scene: centre at 10 " + Text(centre) + ", in front " + Text(camera.transform.position + camera.transform.forward * 10f));
    }
}
