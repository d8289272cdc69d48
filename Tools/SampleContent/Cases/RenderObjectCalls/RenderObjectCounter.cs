using KestuEngine;

// Counts the "OnRenderObject" calls it hears, each logged with the camera whose render was under
// way (the last one to hear "OnPreRender").
public class RenderObjectCounter : MonoBehaviour
{
    public static string renderingCamera = "none";
    int calls;

    void Start()
    {
        Debug.Log("Counter " + name + " starts");
    }

    void OnRenderObject()
    {
        calls++;
        Debug.Log("OnRenderObject " + name + " " + calls + " during " + renderingCamera);
    }
}
