using System;

// How the interface describes its own binding to the engine: each attribute holds the values
// written where it is applied, and is made only when a member's custom attributes are asked for.
namespace KestuEngine.Bindings
{
    // The checks of the names the binding attributes are given.
    internal static class BindingNames
    {
        // A name is stored as given; null and empty names are refused with the parameter's name.
        public static string Checked(string value, string parameterName)
        {
            if (value == null)
                throw new ArgumentNullException(parameterName);
            if (value == "")
                throw new ArgumentException("A binding name must not be empty", parameterName);
            return value;
        }
    }

    // Where a native property lives: behind an accessor function or as a plain field.
    [VisibleToOtherModules]
    internal enum TargetType
    {
        Function = 0,
        Field = 1,
    }

    // How the binding generator treats a type's native counterpart.
    [VisibleToOtherModules]
    internal enum CodegenOptions
    {
        Auto = 0,
        Custom = 1,
        Force = 2,
    }

    // How a static accessor expression reaches its member.
    [VisibleToOtherModules]
    internal enum StaticAccessorType
    {
        Dot = 0,
        Arrow = 1,
        DoubleColon = 2,
        ArrowWithDefaultReturnIfNull = 3,
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Property)]
    internal class NativeMethodAttribute : Attribute
    {
        public string Name { get; set; }
        public bool IsThreadSafe { get; set; }
        public bool IsFreeFunction { get; set; }
        public bool ThrowsException { get; set; }
        public bool HasExplicitThis { get; set; }

        public NativeMethodAttribute()
        {
        }

        public NativeMethodAttribute(string name)
        {
            Name = BindingNames.Checked(name, "name");
        }

        public NativeMethodAttribute(string name, bool isFreeFunction) : this(name)
        {
            IsFreeFunction = isFreeFunction;
        }

        public NativeMethodAttribute(string name, bool isFreeFunction, bool isThreadSafe) : this(name, isFreeFunction)
        {
            IsThreadSafe = isThreadSafe;
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Method)]
    internal class FreeFunctionAttribute : NativeMethodAttribute
    {
        public FreeFunctionAttribute()
        {
            IsFreeFunction = true;
        }

        public FreeFunctionAttribute(string name) : base(name, true)
        {
        }

        public FreeFunctionAttribute(string name, bool isThreadSafe) : base(name, true, isThreadSafe)
        {
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Property)]
    internal class NativePropertyAttribute : NativeMethodAttribute
    {
        public TargetType TargetType { get; set; }

        public NativePropertyAttribute()
        {
        }

        public NativePropertyAttribute(string name) : base(name)
        {
        }

        public NativePropertyAttribute(string name, bool isFreeFunction, TargetType targetType) : base(name, isFreeFunction)
        {
            TargetType = targetType;
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct | AttributeTargets.Enum | AttributeTargets.Method |
        AttributeTargets.Property | AttributeTargets.Field | AttributeTargets.Parameter, AllowMultiple = true)]
    internal class NativeHeaderAttribute : Attribute
    {
        public string Header { get; set; }

        public NativeHeaderAttribute(string header)
        {
            Header = BindingNames.Checked(header, "header");
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Property | AttributeTargets.Field)]
    internal class NativeNameAttribute : Attribute
    {
        public string Name { get; set; }

        public NativeNameAttribute(string name)
        {
            Name = BindingNames.Checked(name, "name");
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct | AttributeTargets.Method | AttributeTargets.Property)]
    internal class NativeConditionalAttribute : Attribute
    {
        public string Condition { get; set; }
        public bool Enabled { get; set; }

        public NativeConditionalAttribute(string condition)
        {
            Condition = condition;
            Enabled = true;
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Property)]
    internal class NativeThrowsAttribute : Attribute
    {
        public bool ThrowsException { get; set; }

        public NativeThrowsAttribute()
        {
            ThrowsException = true;
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct | AttributeTargets.Enum)]
    internal class NativeTypeAttribute : Attribute
    {
        public string Header { get; set; }
        public string IntermediateScriptingStructName { get; set; }
        public CodegenOptions CodegenOptions { get; set; }

        public NativeTypeAttribute()
        {
            CodegenOptions = CodegenOptions.Auto;
        }

        public NativeTypeAttribute(CodegenOptions codegenOptions)
        {
            CodegenOptions = codegenOptions;
        }

        public NativeTypeAttribute(string header)
        {
            Header = BindingNames.Checked(header, "header");
            CodegenOptions = CodegenOptions.Auto;
        }

        public NativeTypeAttribute(CodegenOptions codegenOptions, string intermediateStructName)
        {
            CodegenOptions = codegenOptions;
            IntermediateScriptingStructName = intermediateStructName;
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Property)]
    internal class NativeWritableSelfAttribute : Attribute
    {
        public bool WritableSelf { get; set; }

        public NativeWritableSelfAttribute()
        {
            WritableSelf = true;
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct | AttributeTargets.Method | AttributeTargets.Property)]
    internal class StaticAccessorAttribute : Attribute
    {
        public string Name { get; set; }
        public StaticAccessorType Type { get; set; }

        public StaticAccessorAttribute(string name)
        {
            Name = name;
        }

        public StaticAccessorAttribute(string name, StaticAccessorType type)
        {
            Name = name;
            Type = type;
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct)]
    internal class NativeClassAttribute : Attribute
    {
        const string kDeclarationPrefix = "class ";

        public string QualifiedNativeName { get; set; }
        public string Declaration { get; set; }

        public NativeClassAttribute(string qualifiedCppName)
        {
            QualifiedNativeName = qualifiedCppName;
            Declaration = kDeclarationPrefix + qualifiedCppName;
        }

        public NativeClassAttribute(string qualifiedCppName, string declaration)
        {
            QualifiedNativeName = qualifiedCppName;
            Declaration = declaration;
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Class)]
    internal class AssetFileNameExtensionAttribute : Attribute
    {
        public string preferredExtension { get; private set; }
        public string[] otherExtensions { get; private set; }

        public AssetFileNameExtensionAttribute(string preferredExtension, params string[] otherExtensions)
        {
            this.preferredExtension = preferredExtension;
            this.otherExtensions = otherExtensions;
        }
    }

    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct | AttributeTargets.Enum | AttributeTargets.Interface |
        AttributeTargets.Delegate | AttributeTargets.Method | AttributeTargets.Constructor | AttributeTargets.Property |
        AttributeTargets.Field | AttributeTargets.Event)]
    internal class RequiredByNativeCodeAttribute : Attribute
    {
        public string Name { get; set; }
        public bool Optional { get; set; }
        public bool GenerateProxy { get; set; }

        public RequiredByNativeCodeAttribute()
        {
        }

        public RequiredByNativeCodeAttribute(string name)
        {
            Name = name;
        }
    }

    // The binding markers whose presence is their whole meaning.

    // A parameter the native side refuses as null.
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Parameter)]
    internal class NotNullAttribute : Attribute
    {
    }

    // A parameter handed to the native side as the managed object itself, not converted.
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Parameter)]
    internal class UnmarshalledAttribute : Attribute
    {
    }

    // An array parameter the native side writes into.
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Parameter)]
    internal class WritableAttribute : Attribute
    {
    }

    // A class the native side takes as a plain structure of its fields.
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Class)]
    internal class NativeAsStructAttribute : Attribute
    {
    }

    // A member the binding generator leaves out.
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Property | AttributeTargets.Field)]
    internal class IgnoreAttribute : Attribute
    {
        // Set by fields that take no room in the native layout.
        public bool DoesNotContributeToSize { get; set; }
    }

    // A member called by name from native code even though no table slot names it.
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct | AttributeTargets.Enum | AttributeTargets.Method |
        AttributeTargets.Constructor | AttributeTargets.Property | AttributeTargets.Field | AttributeTargets.Interface)]
    internal class UsedByNativeCodeAttribute : Attribute
    {
    }

    // A type the generated layout copies as one block.
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Struct)]
    internal class BlittableAttribute : Attribute
    {
    }

    // A field whose nested structure is kept, not flattened into its owner.
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Field)]
    internal class NotFlattenedAttribute : Attribute
    {
    }

    // A member that leaves its object unchanged (the counterpart of NativeWritableSelf).
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Property)]
    internal class ReadOnlySelfAttribute : Attribute
    {
    }

    // A member safe to call from any thread and while objects are being serialized; the JSON
    // calls carry it.
    [VisibleToOtherModules]
    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Property)]
    internal class SerializationSafeAttribute : Attribute
    {
        public bool IsSafe { get; private set; }

        public SerializationSafeAttribute()
        {
            IsSafe = true;
        }
    }
}

namespace KestuEngine
{
    // Internal members of one module that the others use: the modules grant each other access
    // to their internals, so the attribute only marks the member. The module names are not kept.
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct | AttributeTargets.Enum | AttributeTargets.Interface |
        AttributeTargets.Delegate | AttributeTargets.Method | AttributeTargets.Constructor | AttributeTargets.Property |
        AttributeTargets.Field | AttributeTargets.Event)]
    [VisibleToOtherModules]
    internal class VisibleToOtherModulesAttribute : Attribute
    {
        public VisibleToOtherModulesAttribute()
        {
        }

        public VisibleToOtherModulesAttribute(params string[] modules)
        {
        }
    }
}
