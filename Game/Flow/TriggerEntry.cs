using KestuEngine;

// The trigger-name suffix a level's entry stands for.
public class TriggerEntry : ScriptableObject
{
    public string suffix;
}
