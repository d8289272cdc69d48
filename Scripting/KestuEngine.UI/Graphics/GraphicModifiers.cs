using System;

namespace KestuEngine.UI
{
    // A component that rewrites the mesh of the graphic on its game object after the graphic
    // made it, in component order.
    public interface IMeshModifier
    {
        [Obsolete("use IMeshModifier.ModifyMesh (VertexHelper verts) instead", false)]
        void ModifyMesh(Mesh mesh);
        void ModifyMesh(VertexHelper verts);
    }

    // A component that replaces the material the graphic's canvas renderer draws with.
    public interface IRenderMaterialModifier
    {
        Material ModifyRenderMaterial(Material baseMaterial);
    }
}
