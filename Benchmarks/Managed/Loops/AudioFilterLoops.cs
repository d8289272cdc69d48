using KestuEngine;

namespace KestuBench
{
    // The script filter the filter-read benchmarks run: doubles its block.
    public class BenchDoublingFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; i++)
                data[i] *= 2.0f;
        }
    }
}
