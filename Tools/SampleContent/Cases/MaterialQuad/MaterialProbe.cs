using KestuEngine;

// Reads the material it is given, built on "Sprites/Default" with its colour, and changes the
// colour to red at frame 5.
public class MaterialProbe : MonoBehaviour
{
    public Material tint;
    int m_Frames;

    static string Text(Color c)
    {
        return "RGBA(" + c.r.ToString("F3") + ", " + c.g.ToString("F3") + ", " + c.b.ToString("F3") + ", " + c.a.ToString("F3") + ")";
    }

    void Start()
    {
        Debug.Log("Material shader: " + tint.shader.name + ", queue " + tint.renderQueue + ", main texture " + tint.HasProperty("_MainTex"));
        Debug.Log("Material colour " + Text(tint.GetColor("_Color")));
    }

    void Update()
    {
        if (++m_Frames != 5)
            return;
        tint.SetColor("_Color", new Color(1, 0, 0, 1));
        Debug.Log("Material colour " + Text(tint.color));
    }
}
