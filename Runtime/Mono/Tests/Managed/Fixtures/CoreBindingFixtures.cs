// Managed side of the object, game-object and component internal-call tests.
using System;
using System.Collections.Generic;
using KestuEngine;

namespace KestuTests.Core
{
    public interface ISearchable
    {
    }

    public class Finder : MonoBehaviour, ISearchable
    {
    }

    public class FinderDerived : Finder
    {
    }

    public class Plain : MonoBehaviour
    {
    }

    // Added by a test only: no scene lists a script record for it.
    public class NeverListed : MonoBehaviour
    {
    }

    // Records the messages it gets; "Vanish" destroys its own game object.
    public class Receiver : MonoBehaviour
    {
        public static string log = "";

        void Ping(object value)
        {
            log += "Ping(" + (value == null ? "null" : value.ToString()) + ");";
        }

        void Vanish()
        {
            log += "Vanish;";
            DestroyImmediate(gameObject);
        }
    }

    public class SecondReceiver : MonoBehaviour
    {
        void Ping(object value)
        {
            Receiver.log += "Second;";
        }

        void Vanish()
        {
            Receiver.log += "SecondVanish;";
        }
    }

    public static class CoreBindingFixtures
    {
        public static string NameOfNew(string name)
        {
            GameObject made = new GameObject(name);
            string madeName = made.name;
            KestuEngine.Object.DestroyImmediate(made);
            return madeName;
        }

        public static GameObject MakeGameObject(string name)
        {
            return new GameObject(name);
        }

        public static Component Add(GameObject gameObject, Type type)
        {
            return gameObject.AddComponent(type);
        }

        public static string Tag(GameObject gameObject)
        {
            return gameObject.tag;
        }

        public static void SetTag(GameObject gameObject, string tag)
        {
            gameObject.tag = tag;
        }

        public static string Describe(KestuEngine.Object o)
        {
            return o.ToString();
        }

        // Each receiver-taking call on a destroyed wrapper: "<call>:<exception class>:<message>;".
        public static string CallsOnDestroyed(GameObject gameObject, Behaviour behaviour)
        {
            string result = "";
            result += Catch("layer", () => { int layer = gameObject.layer; });
            result += Catch("activeSelf", () => { bool active = gameObject.activeSelf; });
            result += Catch("SetActive", () => gameObject.SetActive(true));
            result += Catch("transform", () => { Transform transform = gameObject.transform; });
            result += Catch("GetComponent", () => gameObject.GetComponent(typeof(Transform)));
            result += Catch("GetComponentT", () => gameObject.GetComponent<Transform>());
            result += Catch("AddComponent", () => gameObject.AddComponent(typeof(Plain)));
            result += Catch("name", () => { string name = gameObject.name; });
            result += Catch("enabled", () => { bool enabled = behaviour.enabled; });
            result += Catch("componentGameObject", () => { GameObject owner = behaviour.gameObject; });
            result += Catch("Instantiate", () => KestuEngine.Object.Instantiate(gameObject));
            result += Catch("DontDestroyOnLoad", () => KestuEngine.Object.DontDestroyOnLoad(gameObject));
            return result;
        }

        static string Catch(string call, Action action)
        {
            try
            {
                action();
                return call + ":none;";
            }
            catch (Exception e)
            {
                return call + ":" + e.GetType().FullName + ":" + e.Message + ";";
            }
        }

        public static int GetComponentsWithList(GameObject gameObject)
        {
            List<Finder> list = new List<Finder>();
            gameObject.GetComponents<Finder>(list);
            return list.Count;
        }

        // The element class of the arrays the search answers, with and without the searched type.
        public static string ArrayElementClasses(GameObject gameObject)
        {
            Finder[] typed = gameObject.GetComponents<Finder>();
            Component[] untyped = gameObject.GetComponents(typeof(Finder));
            return typed.GetType().GetElementType().Name + ":" + typed.Length + "," + untyped.GetType().GetElementType().Name + ":" + untyped.Length;
        }

        public static bool FastPathFindsTransform(GameObject gameObject)
        {
            return gameObject.GetComponent<Transform>() == gameObject.transform && gameObject.transform.GetComponent<Transform>() == gameObject.transform;
        }

        public static Finder FastPathScript(GameObject gameObject)
        {
            return gameObject.GetComponent<Finder>();
        }

        public static ISearchable FastPathInterface(Component component)
        {
            return component.GetComponent<ISearchable>();
        }

        // Fills a list that already has room: answers whether the item array stayed.
        public static string ListKeepsItsArray(GameObject gameObject)
        {
            List<Component> list = new List<Component>(8);
            list.Add(null);
            list.Add(null);
            list.Add(null);
            gameObject.transform.GetComponents<Component>(list);
            return list.Count + ":" + list.Capacity;
        }

        public static List<Finder> NewFinderList()
        {
            return new List<Finder>();
        }

        public static int CountOf(List<Finder> list)
        {
            return list.Count;
        }

        public static void SendFive(GameObject gameObject, string method)
        {
            gameObject.SendMessage(method, 5);
        }

        public static object BoxedFive()
        {
            return 5;
        }

        public static string BuiltinResourceOfNoType()
        {
            try
            {
                Resources.GetBuiltinResource(null, "x");
                return "none";
            }
            catch (ArgumentNullException e)
            {
                return e.ParamName;
            }
        }

        public static string TakeLog()
        {
            string log = Receiver.log;
            Receiver.log = "";
            return log;
        }
    }
}
