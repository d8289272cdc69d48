// Opening a dropdown of 50 options: the loops behind its row of kestu_bench_ui_layout.
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.UI;

namespace UILayoutBench
{
    public static class DropdownLoops
    {
        const int kOptions = 50;
        static Dropdown s_Dropdown;
        static GameObject s_Item;
        static FieldInfo s_ListField;

        // The factory's dropdown with 50 options on an overlay canvas; the anchor copies the item
        // of its template, which the first opening has checked. 0 when the list opened with all
        // items, as the runner expects of a preparation.
        public static int Prepare(int unused)
        {
            var canvasObject = new GameObject("Canvas", typeof(RectTransform));
            canvasObject.AddComponent<Canvas>().renderMode = RenderMode.ScreenSpaceOverlay;
            GameObject root = DefaultControlFactory.BuildDropdown(new DefaultControlFactory.Resources());
            DefaultControlFactory.AttachToParent(root, canvasObject);
            s_Dropdown = root.GetComponent<Dropdown>();
            s_Dropdown.ClearOptions();
            var texts = new List<string>();
            for (int i = 0; i < kOptions; i++)
                texts.Add("Option " + i);
            s_Dropdown.AddOptions(texts);
            s_ListField = typeof(Dropdown).GetField("m_ListObject", BindingFlags.Instance | BindingFlags.NonPublic);
            s_Dropdown.Show();
            int items = s_Dropdown.listObject.GetComponentInChildren<ScrollRect>().content.childCount - 1;
            Close();
            s_Item = s_Dropdown.template.GetComponentInChildren<Toggle>(true).gameObject;
            return items == kOptions ? 0 : 1;
        }

        // The list and the blocker go at once, so that the next opening starts closed.
        static void Close()
        {
            Object.DestroyImmediate(s_Dropdown.blocker);
            Object.DestroyImmediate(s_Dropdown.listObject);
            s_ListField.SetValue(s_Dropdown, null);
        }

        public static int ShowFifty(int count)
        {
            int opened = 0;
            for (int i = 0; i < count; i++)
            {
                s_Dropdown.Show();
                opened += s_Dropdown.listObject != null ? 1 : 0;
                Close();
            }
            return opened;
        }

        // The anchor: the 50 item copies alone, made under a holder and destroyed with it.
        public static int InstantiateFiftyItems(int count)
        {
            int made = 0;
            for (int i = 0; i < count; i++)
            {
                var holder = new GameObject("Holder", typeof(RectTransform));
                for (int k = 0; k < kOptions; k++)
                {
                    GameObject copy = Object.Instantiate(s_Item);
                    copy.transform.SetParent(holder.transform, false);
                    made++;
                }
                Object.DestroyImmediate(holder);
            }
            return made;
        }
    }
}
