using System.Collections.Generic;
using KestuEngine;
using KestuEngine.Experimental.Rendering;

// The graphics settings name this asset: the player hands it every frame's cameras.
public class ProbePipelineAsset : ScriptableObject, IRenderPipelineAsset
{
    public IRenderPipeline CreatePipeline()
    {
        Debug.Log("Pipeline made from " + name);
        return new ProbePipeline();
    }

    public void DestroyCreatedInstances()
    {
    }
}

public class ProbePipeline : IRenderPipeline
{
    int m_Frame;

    public bool disposed { get; private set; }

    public void Dispose()
    {
        disposed = true;
    }

    public void Render(ScriptableRenderContext context, Camera[] cameras)
    {
        var names = new List<string>();
        foreach (Camera camera in cameras)
            names.Add(camera == null ? "null" : camera.name);
        ++m_Frame;
        Debug.Log("Pipeline frame " + m_Frame + " renders " + string.Join(",", names.ToArray()));
    }
}
