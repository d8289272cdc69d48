using KestuEngine;
using KestuEngine.UI;

// An input module of the case: when it becomes active it selects the event system's selection,
// or the initial one; return submits to the selection and the right arrow moves it on.
public class KeySubmitModule : UIInputModule
{
    const KeyCode Return = (KeyCode)13;
    const KeyCode RightArrow = (KeyCode)275;

    public GameObject next;

    public override void Activate()
    {
        GameObject start = owningSystem.selectedObject != null ? owningSystem.selectedObject : owningSystem.initialSelection;
        owningSystem.SetSelection(start, MakeEventArgs());
    }

    public override void ProcessFrame()
    {
        if (Input.GetKeyDown(Return))
            ExecuteEvents.Execute(owningSystem.selectedObject, MakeEventArgs(), ExecuteEvents.Submit);
        else if (Input.GetKeyDown(RightArrow))
            owningSystem.SetSelection(next, MakeEventArgs());
    }
}

// Says which selection events it receives.
public class SelectionLogger : MonoBehaviour, SelectReceiver, DeselectReceiver, SubmitReceiver
{
    public void HandleSelect(UIEventArgs args)
    {
        Debug.Log("select " + name);
    }

    public void HandleDeselect(UIEventArgs args)
    {
        Debug.Log("deselect " + name);
    }

    public void HandleSubmit(UIEventArgs args)
    {
        Debug.Log("submit " + name);
    }
}

// The target of an event trigger's stored callback.
public class Announcer : MonoBehaviour
{
    public void Say(string text)
    {
        Debug.Log(text);
    }
}
