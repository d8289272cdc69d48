using KestuEngine;

// Inverts what the camera of its game object drew.
public class InvertOnRender : MonoBehaviour
{
    public Material invertMaterial;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Graphics.Blit(source, destination, invertMaterial);
    }
}
