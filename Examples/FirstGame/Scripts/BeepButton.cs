using KestuEngine;
using KestuEngine.UI;

// The button's click listener: counts the clicks on the label and beeps.
public class BeepButton : MonoBehaviour
{
    public Text label;
    public AudioSource beep;
    int clicks;

    public void Clicked()
    {
        ++clicks;
        label.text = "Beeps: " + clicks;
        beep.Play();
        Debug.Log("The label says " + label.text);
    }
}
