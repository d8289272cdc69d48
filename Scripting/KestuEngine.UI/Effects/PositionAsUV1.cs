namespace KestuEngine.UI
{
    // Each vertex's x and y position copied into its second texture coordinate, for shaders that
    // work in the graphic's local space.
    [AddComponentMenu("UI/Effects/Position As UV1")]
    public class PositionAsUV1 : BaseMeshEffect
    {
        protected PositionAsUV1()
        {
        }

        // No activity check: called, it always writes.
        public override void ModifyMesh(VertexHelper vh)
        {
            UIVertex vertex;
            for (int i = 0; i < vh.vertexCount; i++)
            {
                vh.ReadVertex(i, out vertex);
                vertex.uv1 = new Vector2(vertex.position.x, vertex.position.y);
                vh.WriteVertex(vertex, i);
            }
        }
    }
}
