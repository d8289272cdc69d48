// Managed side of the transform, time, application and log internal-call tests.
using System;
using System.Globalization;
using System.Reflection;
using KestuEngine;

namespace KestuTests.Core
{
    public static class ScriptBodyFixtures
    {
        static string F(float value)
        {
            return value.ToString("0.##", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v)
        {
            return "(" + F(v.x) + "," + F(v.y) + "," + F(v.z) + ")";
        }

        static string V2(Vector2 v)
        {
            return "(" + F(v.x) + "," + F(v.y) + ")";
        }

        internal static string Catch(string call, Action action)
        {
            try
            {
                action();
                return call + ":none;";
            }
            catch (ArgumentException e)
            {
                return call + ":" + e.GetType().FullName + ":" + (e.ParamName ?? e.Message) + ";";
            }
            catch (Exception e)
            {
                return call + ":" + e.GetType().FullName + ":" + e.Message + ";";
            }
        }

        // parent is a root with child as its only child.
        public static string TransformCalls(Transform parent, Transform child)
        {
            string r = "";
            parent.position = new Vector3(10, 0, 0);
            parent.localScale = new Vector3(2, 2, 2);
            child.localPosition = new Vector3(1, 2, 3);
            r += "world:" + V(child.position) + ";lossy:" + V(child.lossyScale) + ";";
            r += "count:" + parent.childCount + ";first:" + ReferenceEquals(parent.GetChild(0), child) + ";";
            r += "root:" + ReferenceEquals(child.root, parent) + ";parent:" + ReferenceEquals(child.parent, parent) + ";";
            r += Catch("GetChild(count)", () => parent.GetChild(parent.childCount));
            r += Catch("GetChild(-1)", () => parent.GetChild(-1));
            r += "self:" + child.IsChildOf(child) + ";up:" + child.IsChildOf(parent) + ";down:" + parent.IsChildOf(child) + ";";
            r += Catch("IsChildOf(null)", () => child.IsChildOf(null));
            r += "point:" + V(parent.TransformPoint(new Vector3(1, 0, 0))) + ";inverse:" + V(parent.InverseTransformPoint(new Vector3(12, 0, 0))) + ";";
            r += "direction:" + V(parent.TransformDirection(new Vector3(0, 1, 0))) + ";";
            r += "matrix:" + V(parent.localToWorldMatrix.MultiplyPoint3x4(new Vector3(1, 1, 1))) + ":" +
                V(parent.worldToLocalMatrix.MultiplyPoint3x4(new Vector3(12, 2, 2))) + ";";
            child.SetParent(null, true);
            r += "detached:" + V(child.position) + ":" + (child.parent == null) + ";";
            child.SetParent(parent, false);
            r += "local kept:" + V(child.localPosition) + ":" + V(child.position) + ";";
            parent.SetPositionAndRotation(new Vector3(0, 0, 0), new Quaternion(0, 0, 0.70710678f, 0.70710678f));
            Quaternion q = parent.rotation;
            r += "rotated:" + V(child.position) + ":" + F(q.z) + ":" + F(q.w) + ";";
            parent.Rotate(new Vector3(0, 0, 1), -90, Space.World);
            r += "back:" + V(child.position) + ";";
            return r;
        }

        public static string CallsOnDestroyedTransform(Transform gone)
        {
            return Catch("position", () => { Vector3 p = gone.position; }) + Catch("GetChild", () => gone.GetChild(0)) +
                Catch("IsChildOf", () => gone.IsChildOf(null));
        }

        public static string RectCalls(RectTransform rect)
        {
            rect.anchorMin = new Vector2(0.5f, 0.5f);
            rect.anchorMax = new Vector2(0.5f, 0.5f);
            rect.pivot = new Vector2(0, 0);
            rect.sizeDelta = new Vector2(40, 20);
            rect.anchoredPosition = new Vector2(3, 4);
            Rect r = rect.rect;
            return "min:" + V2(rect.anchorMin) + ";max:" + V2(rect.anchorMax) + ";pivot:" + V2(rect.pivot) + ";size:" + V2(rect.sizeDelta) +
                ";anchored:" + V2(rect.anchoredPosition) + ";rect:" + F(r.x) + "," + F(r.y) + "," + F(r.width) + "," + F(r.height);
        }

        public static string InputCalls()
        {
            string r = "key0:" + Input.GetKey(0) + ";key669:" + Input.GetKey(669) + ";key32:" + Input.GetKey(32) + ":" + Input.GetKeyDown(32) + ";";
            r += Catch("GetKey(670)", () => Input.GetKey(670)) + Catch("GetKey(-1)", () => Input.GetKey(-1)) + Catch("GetKeyDown(670)", () => Input.GetKeyDown(670));
            r += "mouse1:" + Input.GetMouseButton(1) + ":" + Input.GetMouseButtonDown(1) + ":" + Input.GetMouseButtonUp(1) + ";";
            r += Catch("GetMouseButton(7)", () => Input.GetMouseButton(7)) + Catch("GetMouseButton(-1)", () => Input.GetMouseButton(-1));
            r += "axis:" + F(Input.GetAxisRaw("No such axis")) + ":" + Input.GetButtonDown("No such axis") + ";";
            r += "touches:" + Input.touchCount + ":" + Input.touchSupported + ":" + Input.mousePresent + ";";
            Touch touch = Input.GetTouch(1);
            r += "touch:" + touch.fingerId + ":" + F(touch.position.x) + ":" + touch.tapCount + ":" + F(touch.azimuthAngle) + ";";
            r += Catch("GetTouch(count)", () => Input.GetTouch(Input.touchCount));
            Input.imeCompositionMode = IMECompositionMode.Off;
            Input.compositionCursorPos = new Vector2(5, 6);
            r += "ime:" + (int)Input.imeCompositionMode + ":" + V2(Input.compositionCursorPos) + ":" + Input.compositionString + ";";
            r += "mouse:" + V(Input.mousePosition) + ":" + V2(Input.mouseScrollDelta) + ";";
            return r;
        }

        public static string ScreenCalls()
        {
            Resolution resolution = Screen.currentResolution;
            return Screen.width + "x" + Screen.height + ";" + resolution.width + "x" + resolution.height + "@" + resolution.refreshRate +
                ";dpi:" + F(Screen.dpi) + ";mode:" + Screen.fullScreenMode + ";lock:" + Cursor.lockState;
        }

        // Texture formats RGBA32, ARGB32, RHalf, DXT5 and out-of-range values; render-texture
        // formats RGBAHalf, RGBA32 and out-of-range values; the shader level.
        // The native bodies are called directly: the public queries refuse out-of-range values
        // before any internal call.
        public static string SystemInfoFormatCalls()
        {
            const BindingFlags Private = BindingFlags.Static | BindingFlags.NonPublic;
            MethodInfo texture = typeof(SystemInfo).GetMethod("SupportsTextureFormatNative", Private);
            MethodInfo renderTexture = typeof(SystemInfo).GetMethod("HasRenderTextureNative", Private);
            string r = "tex:";
            foreach (int format in new int[] { 4, 5, 15, 12, -5, 1000 })
                r += ((bool)texture.Invoke(null, new object[] { (TextureFormat)format }) ? "1" : "0");
            r += ";rt:";
            foreach (int format in new int[] { 2, 0, 29, -1 })
                r += ((bool)renderTexture.Invoke(null, new object[] { (RenderTextureFormat)format }) ? "1" : "0");
            return r + ";level:" + SystemInfo.graphicsShaderLevel;
        }

        public static string TimeCalls()
        {
            string r = "fixed:" + F(Time.fixedDeltaTime) + ";frames:" + Time.frameCount + ";time:" + F(Time.time) + ";delta:" + F(Time.deltaTime) +
                ";unscaled:" + F(Time.unscaledTime) + ":" + F(Time.unscaledDeltaTime) + ";fixedTime:" + F(Time.fixedTime) +
                ";realtime:" + (Time.realtimeSinceStartup >= 0) + ";";
            Time.timeScale = -1;
            return r;
        }

        public static string ApplicationCalls()
        {
            int before = Application.targetFrameRate;
            Application.targetFrameRate = 30;
            string r = "rate:" + before + ":" + Application.targetFrameRate + ";platform:" + Application.platform + ";";
            Application.targetFrameRate = before;
            Application.Quit(3);
            return r;
        }

        public static void LogTexts(Transform context)
        {
            Debug.Log("hello");
            Debug.Log("with context", context);
            Debug.LogError("error");
        }

        static string heard = "";
        static bool throwing;

        public static string TakeHeard()
        {
            string text = heard;
            heard = "";
            return text;
        }

        public static void ThrowWhenHearing()
        {
            throwing = true;
        }

        static void Heard(string condition, string stackTrace, LogType type)
        {
            heard += condition + ":" + type + ";";
            if (throwing)
                throw new InvalidOperationException("handler failed");
        }

        static void AlsoHeard(string condition, string stackTrace, LogType type)
        {
        }

        public static void Listen()
        {
            Application.logMessageReceived += Heard;
            Application.logMessageReceived += AlsoHeard;
        }

        public static void StopListening()
        {
            Application.logMessageReceived -= Heard;
            Application.logMessageReceived -= AlsoHeard;
            throwing = false;
        }
    }
}
