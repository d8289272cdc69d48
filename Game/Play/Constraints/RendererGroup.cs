using KestuEngine;

// Renderers switched on and off together from content (events, animation events).
public class RendererGroup : MonoBehaviour
{
    public Renderer[] renderers = new Renderer[0];

    public void SetRenderersEnabled(bool value)
    {
        if (renderers == null)
            return;
        for (int i = 0; i < renderers.Length; i++)
        {
            if (renderers[i] != null)
                renderers[i].enabled = value;
        }
    }
}
