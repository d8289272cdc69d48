using KestuEngine;

// Logs once how high its body rose after its first landing, above the height it rests at.
public class BounceProbe : MonoBehaviour
{
    const float RestHeight = 0.5f;
    float previous = float.MaxValue;
    float highest = float.MinValue;
    int fixedSteps;

    void FixedUpdate()
    {
        float y = transform.position.y;
        bool rising = y > previous;
        previous = y;
        fixedSteps++;
        if (rising)
        {
            highest = System.Math.Max(highest, y);
            return;
        }
        if (highest > float.MinValue || fixedSteps == 50)
        {
            Debug.Log(name + " rebounds " + (highest > float.MinValue ? highest - RestHeight : 0f).ToString("F2"));
            enabled = false;
        }
    }
}
