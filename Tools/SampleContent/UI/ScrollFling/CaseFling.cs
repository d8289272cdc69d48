using System;
using System.Collections;
using KestuEngine;
using KestuEngine.UI;

// Watches the scroll view's glide after the finger lets go: at the end of every frame the
// content's position and speed must follow the closed form of the inertia, v0 x r^t and
// y0 + v0 dt q (1 - q^k) / (1 - q) with q = r^dt, until the content reaches its bottom edge.
public class CaseFling : MonoBehaviour, DragEndReceiver
{
    const double kRate = 0.135;
    // The content (600 high, top-anchored) shows its bottom edge at anchored y 400.
    const double kBottomEdge = 400.0;

    ScrollRect m_Scroll;
    bool m_Released;
    bool m_HaveBase;
    bool m_Done;
    double m_BaseY;
    double m_BaseSpeed;
    double m_FrameTime;
    int m_Frame;

    IEnumerator Start()
    {
        m_Scroll = GetComponent<ScrollRect>();
        var endOfFrame = new WaitForEndOfFrame();
        while (true)
        {
            yield return endOfFrame;
            Observe();
        }
    }

    public void HandleDragEnd(PointerEventArgs args)
    {
        m_Released = true;
    }

    void Observe()
    {
        if (!m_Released || m_Done)
            return;
        double y = m_Scroll.content.anchoredPosition.y;
        double speed = m_Scroll.Velocity.y;
        if (!m_HaveBase)
        {
            m_HaveBase = true;
            m_BaseY = y;
            m_BaseSpeed = speed;
            m_FrameTime = Time.unscaledDeltaTime;
            Debug.Log("fling let go at y " + y.ToString("F3") + " with " + speed.ToString("F3") + " per second, frames of " + m_FrameTime.ToString("F6") + " s");
            return;
        }
        m_Frame++;
        double q = Math.Pow(kRate, m_FrameTime);
        double closedSpeed = m_BaseSpeed * Math.Pow(kRate, m_Frame * m_FrameTime);
        double closedY = m_BaseY + m_BaseSpeed * m_FrameTime * q * (1.0 - Math.Pow(q, m_Frame)) / (1.0 - q);
        if (closedY > kBottomEdge)
        {
            m_Done = true;
            Debug.Log("fling followed the closed form for " + (m_Frame - 1) + " frames");
            return;
        }
        Debug.Log("fling frame " + m_Frame + " y " + y.ToString("F3") + " closed form " + closedY.ToString("F3"));
        if (Math.Abs(y - closedY) > 1e-3 || Math.Abs(speed - closedSpeed) > 1e-4 * Math.Abs(closedSpeed))
            Debug.Log("fling off the closed form at frame " + m_Frame + ": speed " + speed.ToString("F4") + " against " + closedSpeed.ToString("F4") + ", y " + y.ToString("F4") + " against " + closedY.ToString("F4"));
    }
}
