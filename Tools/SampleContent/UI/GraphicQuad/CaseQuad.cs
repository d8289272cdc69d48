using KestuEngine;
using KestuEngine.UI;

// The base graphic's quad. In frame 10 it turns red and says how many meshes the graphic pass
// built for that change.
public class CaseQuad : Graphic
{
    int m_Frames;
    int m_Meshes;

    protected override void RebuildGeometry()
    {
        m_Meshes++;
        base.RebuildGeometry();
    }

    void Update()
    {
        m_Frames++;
        if (m_Frames == 10)
        {
            m_Meshes = 0;
            color = new Color(1f, 0f, 0f, 1f);
        }
        if (m_Frames == 11)
            Debug.Log("meshes for the change " + m_Meshes);
    }
}
