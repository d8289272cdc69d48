using KestuEngine;

// Reads the block-compressed textures it is given: their layout, and two texels of the ETC2 one
// (its left and right halves per block), decoded on the CPU for the script; and the layout of the
// crunched one.
public class CompressedProbe : MonoBehaviour
{
    public Texture2D pvrtc;
    public Texture2D etc;
    public Texture2D crunched;

    static string Text(Color c)
    {
        return "RGBA(" + c.r.ToString("F3") + ", " + c.g.ToString("F3") + ", " + c.b.ToString("F3") + ", " + c.a.ToString("F3") + ")";
    }

    void Start()
    {
        Debug.Log("Pvrtc: " + pvrtc.width + " " + pvrtc.height + " " + pvrtc.format + " " + pvrtc.isReadable);
        Debug.Log("Etc at (1, 1): " + Text(etc.GetPixelBilinear(1f / 8f, 1f / 4f)));
        Debug.Log("Etc at (5, 1): " + Text(etc.GetPixelBilinear(5f / 8f, 1f / 4f)));
        Debug.Log("Crunched: " + crunched.width + " " + crunched.height + " " + crunched.format);
    }
}
