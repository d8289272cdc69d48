// The image's meshes from scripts: a nine-sliced image and a 20 x 20 tiled one built into a
// vertex helper, against filling the helper with the same quads by hand.
using KestuEngine;
using KestuEngine.UI;

namespace KestuBench
{
    public class BenchImage : Image
    {
        public void Populate(VertexHelper vh) { OnPopulateMesh(vh); }
    }

    public static partial class ManagedLoops
    {
        static BenchImage s_SlicedImage;
        static BenchImage s_TiledImage;
        static readonly VertexHelper s_ImageHelper = new VertexHelper();
        static Vector2[] s_SlicedCorners;
        static Vector2[] s_TiledCorners;

        static BenchImage NewBenchImage(Sprite sprite, Image.ImageType type)
        {
            var gameObject = new GameObject("Image", typeof(RectTransform), typeof(CanvasRenderer));
            ((RectTransform)gameObject.transform).sizeDelta = new Vector2(100f, 100f);
            BenchImage image = gameObject.AddComponent<BenchImage>();
            image.sprite = sprite;
            image.type = type;
            return image;
        }

        // The quads' corners, min and max in turn, as the image built them.
        static Vector2[] CornersOf(BenchImage image)
        {
            s_ImageHelper.EmptyLists();
            image.Populate(s_ImageHelper);
            var mesh = new Mesh();
            s_ImageHelper.WriteToMesh(mesh);
            Vector3[] vertices = mesh.vertices;
            var corners = new Vector2[vertices.Length / 2];
            for (int q = 0; q < vertices.Length / 4; q++)
            {
                corners[2 * q] = vertices[4 * q];
                corners[2 * q + 1] = vertices[4 * q + 2];
            }
            return corners;
        }

        // A 30-pixel sprite with 10-pixel borders and a packed 5-pixel tile, both at 100 pixels per unit.
        public static void PrepareImages(Sprite sliced, Sprite tile)
        {
            s_SlicedImage = NewBenchImage(sliced, Image.ImageType.Sliced);
            s_TiledImage = NewBenchImage(tile, Image.ImageType.Tiled);
            s_SlicedCorners = CornersOf(s_SlicedImage);
            s_TiledCorners = CornersOf(s_TiledImage);
        }

        // A call is one mesh build.
        public static int BuildSlicedImage(int count)
        {
            int vertices = 0;
            for (int i = 0; i < count; i++)
            {
                s_SlicedImage.Populate(s_ImageHelper);
                vertices += s_ImageHelper.vertexCount;
            }
            return vertices;
        }

        public static int BuildTiledImage(int count)
        {
            int vertices = 0;
            for (int i = 0; i < count; i++)
            {
                s_TiledImage.Populate(s_ImageHelper);
                vertices += s_ImageHelper.vertexCount;
            }
            return vertices;
        }

        static int FillQuadsByHand(Vector2[] corners, int count)
        {
            var white = new Color32(255, 255, 255, 255);
            int vertices = 0;
            for (int i = 0; i < count; i++)
            {
                s_ImageHelper.EmptyLists();
                for (int q = 0; q < corners.Length; q += 2)
                {
                    Vector2 min = corners[q];
                    Vector2 max = corners[q + 1];
                    int start = s_ImageHelper.vertexCount;
                    s_ImageHelper.AppendVertex(new Vector3(min.x, min.y), white, new Vector2(0f, 0f));
                    s_ImageHelper.AppendVertex(new Vector3(min.x, max.y), white, new Vector2(0f, 1f));
                    s_ImageHelper.AppendVertex(new Vector3(max.x, max.y), white, new Vector2(1f, 1f));
                    s_ImageHelper.AppendVertex(new Vector3(max.x, min.y), white, new Vector2(1f, 0f));
                    s_ImageHelper.AppendTriangle(start, start + 1, start + 2);
                    s_ImageHelper.AppendTriangle(start + 2, start + 3, start);
                }
                vertices += s_ImageHelper.vertexCount;
            }
            return vertices;
        }

        public static int FillSlicedQuadsByHand(int count) { return FillQuadsByHand(s_SlicedCorners, count); }
        public static int FillTiledQuadsByHand(int count) { return FillQuadsByHand(s_TiledCorners, count); }
    }
}
