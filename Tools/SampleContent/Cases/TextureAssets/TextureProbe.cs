using KestuEngine;

// Reads the textures it is given: their layout, two texels of the checker (bilinear reads have no
// half-pixel offset: u = x / width lands on texel x alone), and the raw bytes of the texture
// that is not readable; and the engine's built-in white texture.
public class TextureProbe : MonoBehaviour
{
    public Texture2D checker;
    public Texture2D wide;

    static string Text(Color c)
    {
        return "RGBA(" + c.r.ToString("F3") + ", " + c.g.ToString("F3") + ", " + c.b.ToString("F3") + ", " + c.a.ToString("F3") + ")";
    }

    static string Layout(Texture2D texture)
    {
        return texture.width + " " + texture.height + " " + texture.format + " " + texture.isReadable;
    }

    void Start()
    {
        Debug.Log("Checker: " + Layout(checker));
        Debug.Log("Checker at (1, 1): " + Text(checker.GetPixelBilinear(1f / 8f, 1f / 8f)));
        Debug.Log("Checker at (3, 1): " + Text(checker.GetPixelBilinear(3f / 8f, 1f / 8f)));
        Debug.Log("Wide: " + Layout(wide));
        Debug.Log("Wide raw bytes: " + wide.GetRawTextureData().Length);
        Texture2D white = Texture2D.whiteTexture;
        Debug.Log("White: " + (white == null ? "none" : white.name + " " + white.width + " " + white.height + " " + (white == Texture2D.whiteTexture)));
    }
}
