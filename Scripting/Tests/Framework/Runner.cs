using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Threading;

namespace KestuTest
{
    // Finds the tests of this assembly and runs one by name; the test host registers each as a
    // test of its own. A name is "<Class>.<Method>", or "<Class>.<Method>_<case>" for the cases
    // of a table test.
    public static class Runner
    {
        struct Entry
        {
            public Type fixture;
            public MethodInfo method;
            public object[] arguments;
        }

        static Dictionary<string, Entry> s_Tests;
        static List<string> s_Names;

        static void Collect()
        {
            if (s_Tests != null)
                return;
            s_Tests = new Dictionary<string, Entry>();
            s_Names = new List<string>();
            foreach (Type type in typeof(Runner).Assembly.GetTypes())
            {
                if (!type.IsPublic || !type.IsClass || type.IsAbstract)
                    continue;
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.Instance | BindingFlags.DeclaredOnly))
                {
                    if (method.IsDefined(typeof(TestAttribute), false))
                        Add(type.Name + "." + method.Name, new Entry {fixture = type, method = method, arguments = null});
                    object[] cases = method.GetCustomAttributes(typeof(TestCaseAttribute), false);
                    for (int i = 0; i < cases.Length; i++)
                        Add(type.Name + "." + method.Name + "_" + i, new Entry {fixture = type, method = method, arguments = ((TestCaseAttribute)cases[i]).Arguments});
                }
            }
        }

        static void Add(string name, Entry entry)
        {
            if (s_Tests.ContainsKey(name))
                throw new InvalidOperationException("Two managed tests are named " + name);
            s_Tests.Add(name, entry);
            s_Names.Add(name);
        }

        // The test names, in declaration order.
        public static string[] List()
        {
            Collect();
            return s_Names.ToArray();
        }

        // Whether the test must run as the first test of its process (InFreshProcess).
        public static bool InFreshProcess(string name)
        {
            Entry entry;
            return Find(name, out entry) && entry.method.IsDefined(typeof(InFreshProcessAttribute), false);
        }

        // The one test of that name, or none: a process that runs a single test looks at its
        // fixture alone, not at every method of the assembly.
        public static string[] Named(string name)
        {
            Entry entry;
            return Find(name, out entry) ? new string[] {name} : new string[0];
        }

        static bool Find(string name, out Entry entry)
        {
            if (s_Tests != null)
                return s_Tests.TryGetValue(name, out entry);
            entry = new Entry();
            int dot = name.IndexOf('.');
            if (dot <= 0)
                return false;
            string typeName = name.Substring(0, dot);
            string methodName = name.Substring(dot + 1);
            // A case of a table test: "<Method>_<case>".
            int underscore = methodName.LastIndexOf('_');
            int caseIndex = -1;
            if (underscore > 0 && !int.TryParse(methodName.Substring(underscore + 1), NumberStyles.None, CultureInfo.InvariantCulture, out caseIndex))
                caseIndex = -1;
            foreach (Type type in typeof(Runner).Assembly.GetTypes())
            {
                if (type.Name != typeName || !type.IsPublic || !type.IsClass || type.IsAbstract)
                    continue;
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.Instance | BindingFlags.DeclaredOnly))
                {
                    if (method.Name == methodName && method.IsDefined(typeof(TestAttribute), false))
                    {
                        entry = new Entry {fixture = type, method = method, arguments = null};
                        return true;
                    }
                    if (caseIndex < 0 || method.Name.Length != underscore || string.CompareOrdinal(method.Name, 0, methodName, 0, underscore) != 0)
                        continue;
                    object[] cases = method.GetCustomAttributes(typeof(TestCaseAttribute), false);
                    if (caseIndex < cases.Length)
                    {
                        entry = new Entry {fixture = type, method = method, arguments = ((TestCaseAttribute)cases[caseIndex]).Arguments};
                        return true;
                    }
                }
            }
            return false;
        }

        // Runs the test on a new fixture object, with the invariant culture; null when it passed,
        // else what failed and where.
        public static string Run(string name)
        {
            Entry entry;
            if (!Find(name, out entry))
                return "No managed test is named " + name;
            CultureInfo culture = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = CultureInfo.InvariantCulture;
            try
            {
                object fixture = Activator.CreateInstance(entry.fixture);
                entry.method.Invoke(fixture, Arguments(entry));
                return null;
            }
            catch (TargetInvocationException e)
            {
                return Describe(e.InnerException ?? e);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = culture;
            }
        }

        static object[] Arguments(Entry entry)
        {
            if (entry.arguments == null)
                return null;
            ParameterInfo[] parameters = entry.method.GetParameters();
            if (parameters.Length != entry.arguments.Length)
                throw new ArgumentException("The case gives " + entry.arguments.Length + " arguments, the method takes " + parameters.Length);
            var converted = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; i++)
            {
                object value = entry.arguments[i];
                Type type = parameters[i].ParameterType;
                converted[i] = value == null || type.IsInstanceOfType(value) ? value : Convert.ChangeType(value, type, CultureInfo.InvariantCulture);
            }
            return converted;
        }

        static string Describe(Exception e)
        {
            if (e is AssertionException)
                return e.Message + "\n" + e.StackTrace;
            return e.ToString();
        }
    }
}
