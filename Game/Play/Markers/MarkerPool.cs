using KestuEngine;

// Places and colours fading markers taken from its prefab pool.
public class MarkerPool : PrefabPool<MarkerPool, FadingMarker, MarkerSpawnParameters>
{
    public MarkerSpawnParameters spawnParameters;

    public FadingMarker Spawn(float x, float y, float red, float green, float blue, float extra)
    {
        spawnParameters.position = new Vector2(x, y);
        spawnParameters.red = red;
        spawnParameters.green = green;
        spawnParameters.blue = blue;
        spawnParameters.extra = extra;
        return Get(spawnParameters);
    }

    protected override void ActivateItem(FadingMarker marker, MarkerSpawnParameters parameters)
    {
        Vector3 p = marker.transform.position;
        marker.transform.position = new Vector3(parameters.position.x, parameters.position.y, p.z);
        marker.Show(parameters.red, parameters.green, parameters.blue);
    }
}
