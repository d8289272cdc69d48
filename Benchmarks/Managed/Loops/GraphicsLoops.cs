// Materials, meshes, cameras and preferences from scripts: the loops behind the graphics and
// preference rows of kestu_bench_managed (the material and mesh bodies are the test host's fakes,
// the camera is the engine's).
using System.Collections.Generic;
using KestuEngine;

namespace KestuBench
{
    public static partial class ManagedLoops
    {
        static Material s_Material;
        static int s_FloatID;
        static Mesh s_Mesh;
        static List<Vector3> s_Vertices;
        static Camera s_Camera;

        // A material, a mesh with a list of 64 vertices, a camera and a stored preference.
        public static void PrepareGraphics()
        {
            s_Material = new Material("bench");
            s_FloatID = Shader.PropertyToID("_Value");
            s_Mesh = new Mesh();
            s_Vertices = new List<Vector3>(64);
            for (int i = 0; i < 64; i++)
                s_Vertices.Add(new Vector3(i, 0f, 0f));
            s_Camera = new GameObject("bench camera").AddComponent<Camera>();
            PlayerPrefs.SetInt("bench", 7);
        }

        public static int MaterialSetFloatById(int count)
        {
            Material material = s_Material;
            int id = s_FloatID;
            for (int i = 0; i < count; i++)
                material.SetFloat(id, i);
            return count;
        }

        public static int MaterialSetIntByName(int count)
        {
            Material material = s_Material;
            for (int i = 0; i < count; i++)
                material.SetInt("_Value", i);
            return count;
        }

        public static int MeshSetVerticesList(int count)
        {
            Mesh mesh = s_Mesh;
            List<Vector3> vertices = s_Vertices;
            for (int i = 0; i < count; i++)
                mesh.SetVertices(vertices);
            return count;
        }

        public static int ListToArray(int count)
        {
            List<Vector3> vertices = s_Vertices;
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += vertices.ToArray().Length;
            return sum;
        }

        public static int CameraScreenToWorldPoint(int count)
        {
            Camera camera = s_Camera;
            float sum = 0f;
            for (int i = 0; i < count; i++)
                sum += camera.ScreenToWorldPoint(new Vector3(i & 255, 100f, 10f)).x;
            return (int)sum;
        }

        public static int PlayerPrefsGetInt(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += PlayerPrefs.GetInt("bench", 0);
            return sum;
        }
    }
}
