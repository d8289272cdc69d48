using KestuEngine;
using KestuEngine.UI;

// Says "clicked" for each click of the button, and makes the image's transparent pixels ignore
// taps.
public class CaseClicks : MonoBehaviour
{
    void Start()
    {
        GetComponent<Image>().alphaHitTestMinimumThreshold = 0.5f;
        GetComponent<Button>().onClick.AddListener(() => Debug.Log("clicked"));
    }
}
