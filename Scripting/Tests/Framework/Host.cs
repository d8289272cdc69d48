using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuTest
{
    // One engine log entry as the test host recorded it. The host fills the fields by name.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class LogEntry
    {
        public int mode;
        public string message;
        public string file;
        public int line;
        public int instanceID;
        // The script stack trace as it came, and as the log cleaned it.
        public string stackTrace;
        public string strippedStackTrace;

        public override string ToString()
        {
            return message;
        }
    }

    // The engine log of the running test (internal calls of the test host only).
    public static class Log
    {
        // The entries logged since the test started or since the last call, oldest first.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern LogEntry[] Drain();

        // The engine console's text since the test started or since the last call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string TakeConsole();

        // How many hooks the engine's log hands every record to.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ForwarderCount();
    }

    // The engine around the tests.
    public static class Engine
    {
        // Runs the player loop for this many frames of 1/60 s of virtual time.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StepFrames(int frames);

        // A Transform made through the object factory without a game object; the host destroys
        // it after the test.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Component NewDetachedComponent();

        // Puts the engine's global random generator into this state (its four words).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRandomState(uint x, uint y, uint z, uint w);

        // The engine object's instance ID.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int InstanceIDOf(KestuEngine.Object engineObject);

        // A new native playable in a graph of its own: 0 a clip, 1 a mixer, 2 a layer mixer, any
        // other a controller. The graphs go after the test.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void NewPlayable(int kind, out KestuEngine.Playables.PlayableHandle handle);

        // The project's 2D physics setting that scripts only read.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPhysics2DAutoSimulation(bool on);

        // One moving touch at the screen position as the frame's only touch (none for a
        // negative finger id); it stays until the next call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PublishTouch(int fingerId, float x, float y);

        // Whether this build compiles the engine's assertions in (they log only then).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool AssertsEnabled();

        // The player's memory warning, raised the way the platform layer raises it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseLowMemory();

        // The project's 2D setting that hands every collision callback one shared object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPhysics2DReuseCollisionCallbacks(bool on);

        // With a build that uses mouse events, the player loop's mouse-event pass calls scripts.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UseMouseEvents(bool on);

        // A key-down event on the engine's input-event queue, as the platform layer queues one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void QueueKeyEvent(int keyCode, int character, int modifiers);

        // A command event (13 validate, 14 execute) with the command's name on the queue.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void QueueCommandEvent(int type, string name);

        // Empties the input-event queue.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearInputEvents();

        // The sorting layers after "Default", in this order, with these unique IDs.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetSortingLayers(string[] names, int[] uniqueIDs);
    }

    // More of the engine around the tests.
    public static class EngineObjects
    {
        // The engine object's hide flags (scripts can only set them); -1 for none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int HideFlagsOf(KestuEngine.Object engineObject);
    }

    // Managed allocations, counted by the runtime's profiler.
    public static class Alloc
    {
        // Objects allocated on the main thread since the runtime started.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long Count();
    }

    // Calls of the methods the host counts (it names them before the runtime starts).
    public static class Calls
    {
        // The calls of "Namespace.Class:Method" ("Class:Method" without a namespace) so far; -1
        // for a method the host does not count.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long Count(string method);

        // Of those, the calls made on a thread other than the main thread.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long OffMainThread(string method);
    }

    // What the test doubles of native bodies recorded.
    public static class Fake
    {
        // The calls recorded since the test started or since the last call, oldest first.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] Calls();
    }

    // Fingers on a view of the platform kit's window, fed to the engine's touch table as the
    // shell feeds it (internal calls of the test host only).
    public static class Touches
    {
        // An empty table, switched on.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Begin();

        // One platform event of finger 0 to 9: phase 0 began, 1 moved, 2 stationary, 3 ended,
        // 4 cancelled, at the view point.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Finger(int finger, int phase, float x, float y);

        // The per-frame touch step: settles and publishes this frame's touches.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Frame();

        // An empty table, switched off.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void End();
    }

    // Hooks of the graphics tests (the host's probes of the native graphics objects).
    public static class Graphics
    {
        // Sets the device's usage bits of a graphics format; answers the previous bits.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int SetFormatUsages(int graphicsFormat, int usages);

        // Sets the device's video memory in megabytes; answers the previous amount.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float SetVideoMemory(float megabytes);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetReadable(KestuEngine.Object textureOrMesh, bool readable);

        // An image file decoded by an independent reader: the pixels top row first, as many
        // channels as the file holds; null for what it cannot read.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern byte[] DecodeImage(byte[] file, out int width, out int height, out int channels);

        // How many native 2D textures exist.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Texture2DCount();

        // How many native textures of every kind exist.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TextureCount();

        // The native texture's wrap mode on all three axes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetWrapMode(KestuEngine.Texture texture, int mode);

        // A render texture's eleven descriptor fields as the native side holds them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] RenderTextureFields(KestuEngine.RenderTexture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetSubMeshCount(KestuEngine.Mesh mesh, int count);

        // The native mesh's local bounds.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MeshBounds(KestuEngine.Mesh mesh, out KestuEngine.Bounds bounds);

        // A shader whose properties are these names.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Shader NewShader(string[] propertyNames);

        // The material's stored float of the property ID; NaN when none is stored.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float MaterialFloat(KestuEngine.Material material, int nameID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool MaterialHasKeyword(KestuEngine.Material material, string keyword);

        // A real sprite on the texture (null: none) with a quad over its rectangle around the pivot.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Sprite NewSprite(KestuEngine.Texture2D texture, ref KestuEngine.Rect rect, ref KestuEngine.Vector2 pivot,
            float pixelsPerUnit, ref KestuEngine.Vector4 border, ref KestuEngine.Rect textureRect, ref KestuEngine.Vector4 uvTransform, int settings);

        // The graphics settings' render pipeline asset (null: no settings at all, as the host starts).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRenderPipelineAsset(KestuEngine.Object asset);

        // The frame's camera passes as the player's rendering step runs them (no device here).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RenderFrameCameras();

        // The engine's question for a default material of the kind, answered by the pipeline asset.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Material PipelineDefaultMaterial(int kind);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsScriptableRenderPipelineActive();

        // A native culling group's block, as a culling group's constructor makes it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern System.IntPtr NewCullingGroupBlock();

        // A real compute shader with these kernels (no device programs).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.ComputeShader NewComputeShader(string[] kernelNames);
    }

    // Camera settings scripts have no setters for (the host's screen is 1000 x 500).
    public static class Cameras
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetOrthographic(KestuEngine.Camera camera, bool orthographic);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetClipPlanes(KestuEngine.Camera camera, float nearClip, float farClip);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetEventMask(KestuEngine.Camera camera, int mask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDepth(KestuEngine.Camera camera, float depth);

        // The camera's image effects, opaque ones first: kind, transforms-to-LDR (0 or 1) and
        // the component's index on its game object for each.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] ImageFilters(KestuEngine.Camera camera);
    }

    // The renderer scene as culling drives it (scripts have no members for it).
    public static class RendererScenes
    {
        // The renderer's node in the scene; -1 for none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int HandleOf(KestuEngine.Renderer renderer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NodeCount();

        // The renderer's material slots and the material a slot holds.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int MaterialCount(KestuEngine.Renderer renderer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Material MaterialAt(KestuEngine.Renderer renderer, int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetMaterialCount(KestuEngine.Renderer renderer, int count);

        // One camera's culling saw the renderers (second may be null).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SeenByCamera(KestuEngine.Renderer first, KestuEngine.Renderer second);

        // The start of a frame: renderers unseen in the last frame hear OnBecameInvisible.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StartOfFrame();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendWillRenderObject(KestuEngine.Renderer renderer);

        // Whether the renderer's node is marked for the will-render pass.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool WillRenderObject(KestuEngine.Renderer renderer);

        // One culling of the scene by the camera, with the culling mask given: what a camera's
        // cull does before it renders.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CullWithCamera(KestuEngine.Camera camera, int cullingMask);
    }

    // 2D scene pieces that scripts have no members for.
    public static class Scene2D
    {
        // A trigger circle of the radius on the game object, in its body's shapes at once.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddTriggerCircle(KestuEngine.GameObject gameObject, float radius);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLayer(KestuEngine.GameObject gameObject, int layer);
    }
    // Hooks of the sprite atlas tests: real sprites and atlases, and the process-wide atlas manager.
    public static class Atlases
    {
        // A sprite of that name, tags and render-data key with no texture, loaded as the player
        // loads one (which looks for a registered atlas of its tags).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Sprite NewSprite(string name, string[] tags, int key);

        // An atlas (named after its tag) with a record for each sprite key, placing the sprite's
        // texture rectangle at x = key * 10.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Z2I.SpriteAtlas NewAtlas(string tag, params int[] keys);

        // The atlas the sprite is bound to, or null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern KestuEngine.Z2I.SpriteAtlas BoundAtlas(KestuEngine.Sprite sprite);

        // How often the sprite told its users that its render data changed, counted by a user the
        // first call links to it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int RenderDataChanges(KestuEngine.Sprite sprite);

        // How many atlases the manager has filed under the tag.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int RegisteredCount(string tag);

        // The manager's request list, each tag followed by ','.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string Requests();

        // The manager starts over without atlases, waiting sprites or requests.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Reset();
    }
}
