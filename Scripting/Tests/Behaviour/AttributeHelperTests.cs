using System;
using KestuEngine;

namespace KestuTest
{
    [RequiredComponentAttribute(typeof(Transform))]
    public class NeedsOne : MonoBehaviour
    {
    }

    [RequiredComponentAttribute(typeof(Transform), typeof(Stepper))]
    [DisallowMultipleComponent]
    [ExecuteInEditMode]
    [DefaultExecutionOrder(-7)]
    public class NeedsTwo : MonoBehaviour
    {
    }

    [RequiredComponentAttribute(typeof(RectTransform))]
    [DisallowMultipleComponent]
    [ExecuteAlways]
    public class NeedsMore : NeedsTwo
    {
    }

    public class NeedsNothing : MonoBehaviour
    {
    }

    // What the native side learns about a script class from its attributes.
    public class AttributeHelperTests
    {
        [Test]
        public void RequiredComponents()
        {
            Assert.AreEqual(new Type[] {typeof(Transform), null, null}, AttributeHelperEngine.GetRequiredComponents(typeof(NeedsOne)));
            Assert.AreEqual(new Type[] {typeof(Transform), typeof(Stepper), null}, AttributeHelperEngine.GetRequiredComponents(typeof(NeedsTwo)));
            Assert.AreEqual(new Type[] {typeof(RectTransform), typeof(Transform), typeof(Stepper)}, AttributeHelperEngine.GetRequiredComponents(typeof(NeedsMore)));
            Assert.IsNull(AttributeHelperEngine.GetRequiredComponents(typeof(NeedsNothing)));
            Assert.IsNull(AttributeHelperEngine.GetRequiredComponents(null));
        }

        [Test]
        public void TheHighestTypeDisallowingMultipleInclusionWins()
        {
            Assert.AreEqual(typeof(NeedsTwo), AttributeHelperEngine.GetParentTypeDisallowingMultipleInclusion(typeof(NeedsMore)));
            Assert.IsNull(AttributeHelperEngine.GetParentTypeDisallowingMultipleInclusion(typeof(NeedsOne)));
        }

        [Test]
        public void EditorScriptKindAndExecutionOrder()
        {
            Assert.AreEqual(2, AttributeHelperEngine.CheckIsEditorScript(typeof(NeedsMore)));
            Assert.AreEqual(1, AttributeHelperEngine.CheckIsEditorScript(typeof(NeedsTwo)));
            Assert.AreEqual(0, AttributeHelperEngine.CheckIsEditorScript(typeof(NeedsOne)));
            Assert.AreEqual(0, AttributeHelperEngine.CheckIsEditorScript(null));
            Assert.AreEqual(-7, AttributeHelperEngine.GetDefaultExecutionOrderFor(typeof(NeedsTwo)));
            Assert.AreEqual(0, AttributeHelperEngine.GetDefaultExecutionOrderFor(typeof(NeedsOne)));
        }
    }
}
