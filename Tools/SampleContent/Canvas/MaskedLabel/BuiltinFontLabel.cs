using KestuEngine;
using KestuEngine.UI;

// Gives the label the engine's built-in font, as a user's script would.
public class BuiltinFontLabel : MonoBehaviour
{
    void Awake()
    {
        GetComponent<Text>().UseBuiltinFont();
    }
}
