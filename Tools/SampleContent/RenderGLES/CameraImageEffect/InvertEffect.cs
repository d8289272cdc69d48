using KestuEngine;

// Inverts what the camera drew; switches itself off in the update of frame 3.
public class InvertEffect : MonoBehaviour
{
    public Material invertMaterial;
    int frames;

    void Update()
    {
        if (++frames == 3)
            enabled = false;
    }

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Debug.Log("InvertEffect source " + source.width + "x" + source.height + " to " + (destination == null ? "screen" : destination.name));
        Graphics.Blit(source, destination, invertMaterial);
    }
}
