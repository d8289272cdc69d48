using KestuEngine;

// The loudest sample of each channel of what the listener hears, logged once the clip has played.
public class ChannelPeaks : MonoBehaviour
{
    static float[] s_Peaks = new float[8];
    static int s_Channels;
    int m_Frames;

    void OnAudioFilterRead(float[] data, int channels)
    {
        s_Channels = channels;
        for (int i = 0; i < data.Length; ++i)
        {
            int channel = i % channels;
            if (channel < s_Peaks.Length && Mathf.Abs(data[i]) > s_Peaks[channel])
                s_Peaks[channel] = Mathf.Abs(data[i]);
        }
    }

    void Update()
    {
        if (++m_Frames != 20)
            return;
        Debug.Log("Channel peaks: " + s_Channels + " channels, left " + s_Peaks[0].ToString("F4") + ", right " + s_Peaks[1].ToString("F4"));
    }
}
