using KestuEngine;

// Reads the engine's built-in white texture and makes a cubemap and a volume texture.
public class WhiteProbe : MonoBehaviour
{
    static string Text(Color c)
    {
        return "RGBA(" + c.r.ToString("F3") + ", " + c.g.ToString("F3") + ", " + c.b.ToString("F3") + ", " + c.a.ToString("F3") + ")";
    }

    void Start()
    {
        Texture2D white = Texture2D.whiteTexture;
        Debug.Log("White: " + white.width + " " + white.height + " " + Text(white.GetPixelBilinear(0.5f, 0.5f)));
        var cubemap = new Cubemap(16, TextureFormat.RGBA32, true);
        Debug.Log("Cubemap: " + cubemap.width + " " + cubemap.height + " " + cubemap.wrapMode);
        var volume = new Texture3D(4, 4, 4, TextureFormat.RGBA32, false);
        Debug.Log("Volume: " + volume.width + " " + volume.height);
    }
}
