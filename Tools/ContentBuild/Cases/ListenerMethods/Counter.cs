using KestuEngine;

public class Counter : MonoBehaviour
{
    int count;

    public void Increment() { ++count; }
    public void Add(int amount) { count += amount; }
    public void Scale(float factor) { count = (int)(count * factor); }
}
