using KestuEngine;
using KestuEngine.UI;

// A button that can also click when the finger goes down and repeatedly while it is held, on
// unscaled time so that the repeat goes on while the game is paused. The click on release can be
// switched off.
public class TapButton : Button
{
    public bool clickOnPress;
    public bool repeatWhileHeld;
    public float repeatDelay = 0.5f;
    public float repeatInterval = 0.1f;
    public bool clickOnRelease = true;
    PointerEventArgs heldPointer;
    float nextRepeatTime;

    public bool IsHeld { get { return heldPointer != null; } }

    public override void HandlePointerPress(PointerEventArgs args)
    {
        base.HandlePointerPress(args);
        if (clickOnPress)
            base.HandlePointerClick(args);
        if (repeatWhileHeld)
        {
            heldPointer = args;
            nextRepeatTime = Time.unscaledTime + repeatDelay;
        }
    }

    public override void HandlePointerRelease(PointerEventArgs args)
    {
        base.HandlePointerRelease(args);
        heldPointer = null;
    }

    public override void HandlePointerClick(PointerEventArgs args)
    {
        if (clickOnRelease)
            base.HandlePointerClick(args);
    }

    public void Click(PointerEventArgs args)
    {
        base.HandlePointerClick(args);
    }

    protected override void OnDisable()
    {
        base.OnDisable();
        heldPointer = null;
    }

    // A late frame fires every repeat that is due, each with its own click time. An interval too
    // small to move the next time on (zero, negative, NaN) gives one repeat a frame instead of
    // an endless loop.
    void Update()
    {
        if (heldPointer == null)
            return;
        float now = Time.unscaledTime;
        while (heldPointer != null && nextRepeatTime < now)
        {
            heldPointer.lastClickTime = nextRepeatTime;
            heldPointer.consecutiveClicks += 1;
            base.HandlePointerClick(heldPointer);
            float next = nextRepeatTime + repeatInterval;
            nextRepeatTime = next > nextRepeatTime ? next : now;
        }
    }
}
