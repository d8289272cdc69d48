using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    public sealed class Shader : Object
    {
        private Shader() {}

        // The same name gives the same ID during a run; nothing is cached here, so name forms
        // pay one lookup per use.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PropertyToID(string name);
    }

    public sealed class ComputeShader : Object
    {
        private ComputeShader() {}

        [MethodImpl(MethodImplOptions.InternalCall)] public extern int FindKernel(string name);
    }

    public class Material : Object
    {
        public Material(Shader shader)
        {
            CreateWithShader(this, shader);
        }

        public Material(Material source)
        {
            CreateWithMaterial(this, source);
        }

        // The text is no longer read: the native side logs that and uses the error shader.
        public Material(string contents)
        {
            CreateWithString(this);
        }

        public Texture mainTexture { get { return GetTextureImpl(Shader.PropertyToID("_MainTex")); } }
        public Color color { get { return GetColor("_Color"); } set { SetColor("_Color", value); } }

        // The shader's queue unless the material overrides it; -1 gives it back to the shader.
        public extern int renderQueue { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Shader shader { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Texture GetTexture(string name) { return GetTextureImpl(Shader.PropertyToID(name)); }
        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }

        public bool HasProperty(string name) { return HasProperty(Shader.PropertyToID(name)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasProperty(int nameID);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DisableKeyword(string keyword);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsKeywordEnabled(string keyword);

        public float GetFloat(string name) { return GetFloatImpl(Shader.PropertyToID(name)); }
        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public Color GetColor(string name) { return GetColor(Shader.PropertyToID(name)); }
        public Color GetColor(int nameID) { Color value; GetColorImpl_Injected(nameID, out value); return value; }
        public void SetColor(string name, Color value) { SetColorImpl_Injected(Shader.PropertyToID(name), ref value); }
        public void SetColor(int nameID, Color value) { SetColorImpl_Injected(nameID, ref value); }

        public void SetFloat(string name, float value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        // Integers are stored as floats.
        public int GetInt(string name) { return (int)GetFloatImpl(Shader.PropertyToID(name)); }
        public int GetInt(int nameID) { return (int)GetFloatImpl(nameID); }
        public void SetInt(string name, int value) { SetFloatImpl(Shader.PropertyToID(name), (float)value); }
        public void SetInt(int nameID, int value) { SetFloatImpl(nameID, (float)value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateWithShader(Material self, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateWithMaterial(Material self, Material source);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateWithString(Material self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture GetTextureImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatImpl(int name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFloatImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorImpl_Injected(int name, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColorImpl_Injected(int name, out Color value);
    }
}
