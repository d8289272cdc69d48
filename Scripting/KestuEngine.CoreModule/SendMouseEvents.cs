namespace KestuEngine
{
    // The sender of mouse messages to game objects. Once a frame it finds, per camera, what lies
    // under the pointer by three hit tests (the camera's GUI layer, its 3D and its 2D ray test),
    // and sends press, release, drag, enter, over and exit messages to the objects hit. Mouse
    // button 0 is the one followed (a touch counts as it where touches simulate the mouse).
    internal class SendMouseEvents
    {
        const int kGUILayerHit = 0;
        const int kPhysicsHit = 1;
        const int kPhysics2DHit = 2;
        const int kHitKinds = 3;

        // Not an error when a target has no receiver.
        const SendMessageOptions kSendOptions = SendMessageOptions.DontRequireReceiver;

        struct HitInfo
        {
            public GameObject target;
            public Camera camera;

            public void SendMessage(string name)
            {
                target.SendMessage(name, null, kSendOptions);
            }

            // Both ends alive.
            public static implicit operator bool(HitInfo hit)
            {
                return hit.target != null && hit.camera != null;
            }

            public static bool Compare(HitInfo lhs, HitInfo rhs)
            {
                return lhs.target == rhs.target && lhs.camera == rhs.camera;
            }
        }

        static bool s_MouseUsed;
        static readonly HitInfo[] m_LastHit = new HitInfo[kHitKinds];
        static readonly HitInfo[] m_MouseDownHit = new HitInfo[kHitKinds];
        static readonly HitInfo[] m_CurrentHit = new HitInfo[kHitKinds];
        // Reused while the number of cameras stays the same.
        static Camera[] m_Cameras;

        // Whether the GUI used the mouse since the last send.
        internal static bool mouseUsed { get { return s_MouseUsed; } }

        // Called by the GUI's event dispatch after a control used the mouse: the next pass finds
        // nothing under the pointer.
        static void SetMouseMoved()
        {
            s_MouseUsed = true;
        }

        // The player-loop system "PreUpdate/SendMouseEvents".
        static void DoSendMouseEvents(int skipRTCameras)
        {
            Vector3 mousePosition = Input.mousePosition;
            int cameraCount = Camera.allCamerasCount;
            if (m_Cameras == null || m_Cameras.Length != cameraCount)
                m_Cameras = new Camera[cameraCount];
            Camera.GetAllCameras(m_Cameras);
            for (int i = 0; i < kHitKinds; ++i)
                m_CurrentHit[i] = new HitInfo();

            if (!s_MouseUsed)
            {
                for (int i = 0; i < m_Cameras.Length; ++i)
                    HitTestCamera(m_Cameras[i], mousePosition, skipRTCameras != 0);
            }

            for (int i = 0; i < kHitKinds; ++i)
                SendEvents(i, m_CurrentHit[i]);
            s_MouseUsed = false;
        }

        static void HitTestCamera(Camera camera, Vector3 mousePosition, bool skipRTCameras)
        {
            if (camera == null || (skipRTCameras && camera.targetTexture != null))
                return;

            Vector3 position = Display.RelativeMouseAt(mousePosition);
            if (position != Vector3.zero)
            {
                int displayIndex = (int)position.z;
                if (displayIndex != camera.targetDisplay)
                    return;
                float width = Screen.width;
                float height = Screen.height;
                if (displayIndex > 0 && displayIndex < Display.displays.Length)
                {
                    width = Display.displays[displayIndex].systemWidth;
                    height = Display.displays[displayIndex].systemHeight;
                }
                float x = position.x / width;
                float y = position.y / height;
                if (!(x >= 0f && x <= 1f && y >= 0f && y <= 1f))
                    return;
            }
            else
                position = mousePosition;

            if (!camera.pixelRect.Contains(position))
                return;

            HitTestLegacyGUI(camera, position, ref m_CurrentHit[kGUILayerHit]);

            if (camera.eventMask == 0)
                return;

            Ray ray = camera.ScreenPointToRay(position);
            float directionZ = ray.direction.z;
            float distance = Mathf.Approximately(0f, directionZ) ? float.PositiveInfinity
                : Mathf.Abs((camera.farClipPlane - camera.nearClipPlane) / directionZ);
            int mask = camera.cullingMask & camera.eventMask;
            CameraClearFlags clearFlags = camera.clearFlags;
            bool clears = clearFlags == CameraClearFlags.Skybox || clearFlags == CameraClearFlags.SolidColor;

            StoreRayHit(kPhysicsHit, camera.RaycastTry(ray, distance, mask), camera, clears);
            StoreRayHit(kPhysics2DHit, camera.RaycastTry2D(ray, distance, mask), camera, clears);
        }

        // A miss keeps what an earlier camera found, unless this camera clears the screen.
        static void StoreRayHit(int kind, GameObject target, Camera camera, bool clears)
        {
            if (target != null)
            {
                m_CurrentHit[kind].target = target;
                m_CurrentHit[kind].camera = camera;
            }
            else if (clears)
                m_CurrentHit[kind] = new HitInfo();
        }

        // A camera without a GUI layer leaves the slot as it is.
        static void HitTestLegacyGUI(Camera camera, Vector3 mousePosition, ref HitInfo hitInfo)
        {
            GUILayer layer = camera.GetComponent<GUILayer>();
            if (layer == null)
                return;
            GUIElement element = layer.HitTest(mousePosition);
            if (element != null)
            {
                hitInfo.target = element.gameObject;
                hitInfo.camera = camera;
            }
            else
            {
                hitInfo.target = null;
                hitInfo.camera = null;
            }
        }

        static void SendEvents(int i, HitInfo hit)
        {
            bool mouseDown = Input.GetMouseButtonDown(0);
            bool mousePressed = Input.GetMouseButton(0);

            if (mouseDown)
            {
                if (hit)
                {
                    m_MouseDownHit[i] = hit;
                    m_MouseDownHit[i].SendMessage("OnMouseDown");
                }
            }
            else if (!mousePressed)
            {
                if (m_MouseDownHit[i])
                {
                    if (HitInfo.Compare(hit, m_MouseDownHit[i]))
                        m_MouseDownHit[i].SendMessage("OnMouseUpAsButton");
                    m_MouseDownHit[i].SendMessage("OnMouseUp");
                    m_MouseDownHit[i] = new HitInfo();
                }
            }
            else if (m_MouseDownHit[i])
                m_MouseDownHit[i].SendMessage("OnMouseDrag");

            if (HitInfo.Compare(hit, m_LastHit[i]))
            {
                if (hit)
                    hit.SendMessage("OnMouseOver");
            }
            else
            {
                if (m_LastHit[i])
                    m_LastHit[i].SendMessage("OnMouseExit");
                if (hit)
                {
                    hit.SendMessage("OnMouseEnter");
                    hit.SendMessage("OnMouseOver");
                }
            }
            m_LastHit[i] = hit;
        }
    }
}
