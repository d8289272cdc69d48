using System;
using System.Reflection;
using KestuEngine;
using KestuEngine.Bindings;
using KestuEngine.Internal;
using KestuEngine.Serialization;
using KestuEngineInternal;

namespace KestuTest
{
    // The binding, serialization and metadata attributes as a member's custom attributes give
    // them, and the formatter.
    public class AttributeTests
    {
        class Fields
        {
            [Multiline] public string notes = null;
            [TextArea(3, 10)] public string story = null;
            [Range(1f, 5f)] [Tooltip("How hard")] public float strength = 0;
            [SerializeField] [FormerlySerializedAs("objectArgument")] [FormerlySerializedAs("m_ObjectArgument")] [HideInInspector]
            public object argument = null;
        }

        static T[] AttributesOf<T>(string field) where T : Attribute
        {
            return (T[])typeof(Fields).GetField(field).GetCustomAttributes(typeof(T), false);
        }

        [Test]
        public void BindingNamesAreChecked()
        {
            Func<string, object>[] makers =
            {
                n => new NativeMethodAttribute(n), n => new NativeMethodAttribute(n, true), n => new NativeMethodAttribute(n, true, true),
                n => new FreeFunctionAttribute(n), n => new FreeFunctionAttribute(n, true), n => new NativePropertyAttribute(n),
                n => new NativePropertyAttribute(n, false, TargetType.Field), n => new NativeHeaderAttribute(n), n => new NativeNameAttribute(n),
                n => new NativeTypeAttribute(n),
            };
            foreach (Func<string, object> make in makers)
            {
                Assert.IsNotNull(Assert.Throws<ArgumentException>(() => make("")).ParamName);
                Assert.IsNotNull(Assert.Throws<ArgumentNullException>(() => make(null)).ParamName);
                Assert.IsNotNull(make("GetChild"));
            }
            Assert.AreEqual("name", Assert.Throws<ArgumentNullException>(() => new NativeMethodAttribute(null)).ParamName);
            Assert.AreEqual("name", Assert.Throws<ArgumentException>(() => new NativeMethodAttribute("")).ParamName);
        }

        [Test]
        public void BindingAttributesHoldWhatTheyAreGiven()
        {
            var method = new NativeMethodAttribute("GetChild", true, true);
            Assert.IsTrue(method.IsFreeFunction && method.IsThreadSafe && !method.ThrowsException && !method.HasExplicitThis);
            Assert.IsTrue(new FreeFunctionAttribute().IsFreeFunction);
            var free = new FreeFunctionAttribute("GetScreenManager()", true);
            Assert.IsTrue(free.IsFreeFunction && free.IsThreadSafe && free.Name == "GetScreenManager()");
            var property = new NativePropertyAttribute("left", false, TargetType.Field);
            Assert.AreEqual(TargetType.Field, property.TargetType);
            Assert.AreEqual(CodegenOptions.Auto, new NativeTypeAttribute("Runtime/Transform/ScriptBindings/TransformScriptBindings.h").CodegenOptions);
            var type = new NativeTypeAttribute(CodegenOptions.Custom, "MonoContactFilter");
            Assert.IsTrue(type.CodegenOptions == CodegenOptions.Custom && type.IntermediateScriptingStructName == "MonoContactFilter");
            var conditional = new NativeConditionalAttribute("PLATFORM_IOS");
            Assert.IsTrue(conditional.Enabled && conditional.Condition == "PLATFORM_IOS");
            Assert.IsTrue(new NativeThrowsAttribute().ThrowsException);
            Assert.IsTrue(new NativeWritableSelfAttribute().WritableSelf);
            var accessor = new StaticAccessorAttribute("GetQualitySettings()", StaticAccessorType.Arrow);
            Assert.IsTrue(accessor.Name == "GetQualitySettings()" && accessor.Type == StaticAccessorType.Arrow);
            var nativeClass = new NativeClassAttribute("UI::RectTransform");
            Assert.AreEqual("class UI::RectTransform", nativeClass.Declaration);
            Assert.AreEqual("struct ContactFilter;", new NativeClassAttribute("ContactFilter", "struct ContactFilter;").Declaration);
            var extension = new AssetFileNameExtensionAttribute("playable", "guiskin");
            Assert.IsTrue(extension.preferredExtension == "playable" && extension.otherExtensions[0] == "guiskin");
            var required = new RequiredByNativeCodeAttribute("Proxy") {Optional = true, GenerateProxy = true};
            Assert.IsTrue(required.Name == "Proxy" && required.Optional && required.GenerateProxy);
            Assert.IsTrue(new SerializationSafeAttribute().IsSafe);
        }

        [Test]
        public void InspectorAttributes()
        {
            Assert.AreEqual(3, AttributesOf<MultilineAttribute>("notes")[0].lines);
            TextAreaAttribute area = AttributesOf<TextAreaAttribute>("story")[0];
            Assert.AreEqual(3, area.minLines);
            Assert.AreEqual(10, area.maxLines);
            RangeAttribute range = AttributesOf<RangeAttribute>("strength")[0];
            Assert.AreEqualBits(1f, range.min);
            Assert.AreEqualBits(5f, range.max);
            Assert.IsTrue(range is PropertyAttribute);
            Assert.AreEqual("How hard", AttributesOf<TooltipAttribute>("strength")[0].tooltip);
            Assert.AreEqual(1, AttributesOf<HideInInspector>("argument").Length);
            Assert.AreEqual(1, AttributesOf<SerializeField>("argument").Length);
            Assert.AreEqual("https://example.com/help", new HelpURLAttribute("https://example.com/help").URL);
            Assert.AreEqual(0, new AddComponentMenu("Game/Mover").componentOrder);
            Assert.AreEqual(4, new AddComponentMenu("Game/Mover", 4).componentOrder);
            Assert.AreEqual("Game/Mover", new AddComponentMenu("Game/Mover").componentMenu);
            Assert.AreEqual("Assets/Level", new CreateAssetMenuAttribute {menuName = "Assets/Level"}.menuName);
            var moved = new KestuEngine.Scripting.MovedFromAttribute("Old.Space");
            Assert.IsTrue(moved.sourceNamespace == "Old.Space" && !moved.isInDifferentAssembly);
        }

        [Test]
        public void AFieldKeepsEveryFormerName()
        {
            FormerlySerializedAsAttribute[] former = AttributesOf<FormerlySerializedAsAttribute>("argument");
            var names = new string[former.Length];
            for (int i = 0; i < former.Length; i++)
                names[i] = former[i].oldName;
            Array.Sort(names, StringComparer.Ordinal);
            Assert.AreEqual(new[] {"m_ObjectArgument", "objectArgument"}, names);
        }

        [Test]
        public void DefaultValuesCompareByTheirText()
        {
            var zero = new DefaultValueAttribute("0.0F");
            Assert.IsTrue(zero.Equals(new DefaultValueAttribute("0.0F")));
            Assert.IsFalse(zero.Equals(new DefaultValueAttribute("1.0F")));
            Assert.IsFalse(zero.Equals("0.0F"));
            Assert.IsFalse(zero.Equals(null));
            Assert.AreEqual("0.0F".GetHashCode(), zero.GetHashCode());
            Assert.AreEqual("Mathf.Infinity", new DefaultValueAttribute("Mathf.Infinity").Value);

            var none = new DefaultValueAttribute(null);
            Assert.IsTrue(none.Equals(new DefaultValueAttribute(null)));
            Assert.IsFalse(none.Equals(zero));
            Assert.IsFalse(zero.Equals(none));
            Assert.AreEqual(none.GetHashCode(), none.GetHashCode());
        }

        [Test]
        public void CoreMetadata()
        {
            Assert.AreEqual("ArrayOfTypeNamedByFirstArgument", new TypeInferenceRuleAttribute(TypeInferenceRules.ArrayOfTypeNamedByFirstArgument).ToString());
            Assert.AreEqual("any rule", new TypeInferenceRuleAttribute("any rule").ToString());
            var load = new RuntimeInitializeOnLoadMethodAttribute(RuntimeInitializeLoadType.BeforeSceneLoad);
            Assert.AreEqual(RuntimeInitializeLoadType.BeforeSceneLoad, load.loadType);
            load.loadType = RuntimeInitializeLoadType.AfterSceneLoad;
            Assert.AreEqual(RuntimeInitializeLoadType.AfterSceneLoad, load.loadType);
            var stack = new GenericStack();
            Assert.AreEqual(0, stack.Count);
            stack.Push(1);
            Assert.AreEqual(1, stack.Pop());
        }

        static int Twice(int value)
        {
            return value * 2;
        }

        [Test]
        public void DelegatesForStaticMethods()
        {
            MethodInfo twice = typeof(AttributeTests).GetMethod("Twice", BindingFlags.NonPublic | BindingFlags.Static);
            var made = (Func<int, int>)DelegateUtility.CreateDelegate(typeof(Func<int, int>), twice);
            Assert.AreEqual(6, made(3));
            Assert.Throws<ArgumentException>(() => DelegateUtility.CreateDelegate(typeof(Action), twice));
        }

        [Test]
        public void KestuStringFormats()
        {
            Assert.AreEqual("1-2", KestuString.Format("{0}-{1}", 1, 2));
            Assert.AreEqual("1.5", KestuString.Format("{0}", 1.5f));
        }
    }
}
