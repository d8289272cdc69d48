using KestuEngine;

// Sets the overlay's scale factor in Start; after the first frame says what the canvases were
// driven to and their drawing order, and after ten frames how often they were about to render.
public class CanvasProbe : MonoBehaviour
{
    public Canvas plane;
    public Canvas world;

    Canvas m_Overlay;
    int m_Frames;
    int m_WillRender;

    void Awake()
    {
        m_Overlay = GetComponent<Canvas>();
        Canvas.willRenderCanvases += CountWillRender;
    }

    void Start()
    {
        m_Overlay.scaleFactor = 3f;
    }

    void CountWillRender()
    {
        m_WillRender++;
    }

    void Update()
    {
        m_Frames++;
        if (m_Frames == 2)
        {
            var rect = (RectTransform)m_Overlay.transform;
            Debug.Log("overlay " + rect.sizeDelta.x + " " + rect.sizeDelta.y + " " + rect.localScale.x);
            Debug.Log("renderOrder " + m_Overlay.renderOrder + " " + plane.renderOrder + " " + world.renderOrder);
            Debug.Log("plane " + plane.transform.position + " scale " + plane.transform.localScale.x.ToString("F4"));
        }
        if (m_Frames == 11)
            Debug.Log("willRender " + m_WillRender);
    }

    void OnDestroy()
    {
        Canvas.willRenderCanvases -= CountWillRender;
    }
}
