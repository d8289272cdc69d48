using KestuEngine;
using KestuEngine.UI;

// A play object dragged by a finger: on each drag it moves to the world point under the finger,
// through the camera whose hit started the press, keeping its own z.
public class DragActor : MonoBehaviour, PointerPressReceiver, DragReceiver, PointerReleaseReceiver
{
    public void HandlePointerPress(PointerEventArgs args)
    {
        Debug.Log("press at " + Where());
    }

    public void HandleDrag(PointerEventArgs args)
    {
        Vector3 point = args.pressRaycastCamera.ScreenToWorldPoint(args.pointerPosition);
        transform.position = new Vector3(point.x, point.y, transform.position.z);
        Debug.Log("drag to " + Where());
    }

    public void HandlePointerRelease(PointerEventArgs args)
    {
        Debug.Log("release at " + Where());
    }

    string Where()
    {
        Vector3 position = transform.position;
        return "(" + position.x.ToString("F2") + ", " + position.y.ToString("F2") + ", " + position.z.ToString("F2") + ")";
    }
}
