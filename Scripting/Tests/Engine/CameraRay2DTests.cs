using System.Reflection;
using KestuEngine;

namespace KestuTest
{
    // The camera's 2D ray cast reports the object a hit stands for: a collider's attached rigid
    // body's game object, else the collider's own.
    public class CameraRay2D
    {
        [Test]
        public void AHitOnABodysChildColliderStandsForTheBody()
        {
            Camera camera = new GameObject("Pointer").AddComponent<Camera>();
            Cameras.SetOrthographic(camera, true);
            camera.transform.position = new Vector3(0f, 0f, -10f);
            var body = new GameObject("Body");
            body.AddComponent<Rigidbody2D>().bodyType = RigidbodyType2D.Kinematic;
            var part = new GameObject("Part");
            part.transform.parent = body.transform;
            part.AddComponent<BoxCollider2D>();
            var loose = new GameObject("Loose");
            loose.transform.position = new Vector3(3f, 0f, 0f);
            loose.AddComponent<BoxCollider2D>();
            MethodInfo cast = typeof(Camera).GetMethod("RaycastTry2D", BindingFlags.NonPublic | BindingFlags.Instance);
            Ray ray = new Ray(new Vector3(0f, 0f, -10f), Vector3.forward);
            Assert.AreSame(body, cast.Invoke(camera, new object[] { ray, 100f, -1 }));
            ray = new Ray(new Vector3(3f, 0f, -10f), Vector3.forward);
            Assert.AreSame(loose, cast.Invoke(camera, new object[] { ray, 100f, -1 }));
        }
    }
}
