using KestuEngine;
using KestuEngine.UI;

// Says each new value of the slider with its knob's anchor, once the slider has placed it.
public class CaseSlider : MonoBehaviour
{
    void Start()
    {
        Slider slider = GetComponent<Slider>();
        slider.amountChangedEvent.AddListener(value => Debug.Log("value now " + value + " with the knob at " + slider.knob.anchorMin.x));
    }
}

// Says each new value of the scrollbar.
public class CaseScrollbar : MonoBehaviour
{
    void Start()
    {
        GetComponent<Scrollbar>().amountChangedEvent.AddListener(value => Debug.Log("scrollbar at " + value));
    }
}

// A button of the case's own, as a game derives its tap buttons from the canvas button.
public class CaseTapButton : Button
{
    protected override void Start()
    {
        base.Start();
        onClick.AddListener(() => Debug.Log("tapped"));
    }
}
