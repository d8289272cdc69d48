using KestuEngine;
using KestuEngine.UI;

// Says which navigation events the selected object receives.
public class NavigationLogger : MonoBehaviour, MoveReceiver, SubmitReceiver, CancelReceiver
{
    public void HandleMove(MoveEventArgs args)
    {
        Debug.Log("move " + args.direction + " to " + name);
    }

    public void HandleSubmit(UIEventArgs args)
    {
        Debug.Log("submit to " + name);
    }

    public void HandleCancel(UIEventArgs args)
    {
        Debug.Log("cancel to " + name);
    }
}
