// An assembly whose type code the first assembly's fallback lookup does not search.
namespace KestuTests
{
    public class OnlyInUnsearched
    {
    }
}
