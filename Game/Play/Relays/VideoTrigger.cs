using System;
using KestuEngine;

// Scene events for the video segment on its object: one plays the segment at once, one disarms,
// one does nothing.
public class VideoTrigger : MonoBehaviour
{
    public bool armed;
    Action playSegment;

    public void Trigger()
    {
        if (playSegment == null)
            playSegment = PlaySegment;
        GameUtil.InvokeSafe(this, playSegment);
    }

    public void Disarm()
    {
        armed = false;
    }

    public void Ignore()
    {
    }

    void PlaySegment()
    {
        VideoFramePlayer segment = GetComponent<VideoFramePlayer>();
        if (segment == null)
        {
            Debug.LogWarningFormat(this, GameTexts.TriggerWithoutSegment, name);
            return;
        }
        segment.PlaySegment();
    }
}
