using KestuEngine;
using QueryBinding = KestuEngine.UI.PhysicsQueryBinding;

namespace KestuTest
{
    // The physics queries the raycasters use, bound by name to the modules the application has.
    public class PhysicsQueryBinding
    {
        // The host loads the 2D physics module; there is no 3D physics class.
        [Test]
        public void The2DQueriesBindToThe2DModule()
        {
            QueryBinding binding = QueryBinding.Instance;
            Assert.AreSame(binding, QueryBinding.Instance, "one instance");
            Assert.IsNotNull(binding.raycast2D);
            Assert.IsNotNull(binding.getRayIntersectionAll);
            Assert.IsNotNull(binding.getRayIntersectionNonAlloc);
            Assert.IsNull(binding.raycast);
            Assert.IsNull(binding.raycastAll);
            Assert.IsNull(binding.raycastNonAlloc);
            Assert.AreEqual("Raycast", binding.raycast2D.Method.Name);
            Assert.AreEqual(typeof(Physics2D), binding.raycast2D.Method.DeclaringType);
            Assert.AreEqual("GetRayIntersectionNonAlloc", binding.getRayIntersectionNonAlloc.Method.Name);
            Assert.LogIsEmpty();
        }

        // A bound query answers as the module does: a unit box at the origin under a ray along z.
        [Test]
        public void ABoundQueryAnswersAsTheModule()
        {
            new GameObject("Box").AddComponent<BoxCollider2D>();
            QueryBinding binding = QueryBinding.Instance;
            var ray = new Ray(new Vector3(0f, 0f, -10f), Vector3.forward);
            Assert.AreEqual(1, binding.getRayIntersectionAll(ray, 100f, -1).Length);
            Assert.AreEqual(1, binding.getRayIntersectionNonAlloc(ray, new RaycastHit2D[4], 100f, -1));
            Assert.IsNotNull(binding.raycast2D(new Vector2(-5f, 0f), Vector2.right, 100f, -1).collider);
            Assert.IsNull(binding.raycast2D(new Vector2(-5f, 0f), Vector2.up, 100f, -1).collider);
        }

        // Modules the application lacks leave every query null, quietly.
        [TestCase("KestuEngine.Physics, KestuEngine.PhysicsModule", "KestuEngine.Physics2D, KestuEngine.Missing2DModule")]
        [TestCase("KestuEngine.Physics, KestuEngine.MissingModule", "KestuEngine.Missing2D, KestuEngine.Physics2DModule")]
        public void WithoutTheModulesAllSixAreNull(string physicsType, string physics2DType)
        {
            var binding = new QueryBinding(physicsType, physics2DType);
            Assert.IsNull(binding.raycast);
            Assert.IsNull(binding.raycastAll);
            Assert.IsNull(binding.raycastNonAlloc);
            Assert.IsNull(binding.raycast2D);
            Assert.IsNull(binding.getRayIntersectionAll);
            Assert.IsNull(binding.getRayIntersectionNonAlloc);
            Assert.LogIsEmpty();
        }
    }
}
