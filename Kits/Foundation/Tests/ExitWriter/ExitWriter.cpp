// A process that only touches the user defaults: their exit writer runs after main returns and
// must find everything it reads still alive (the run checks it under AddressSanitizer).
#include "Kits/Foundation/NSString.h"
#include "Kits/Foundation/NSUserDefaults.h"

int main()
{
    NSUserDefaults::standardUserDefaults()->setInteger(7, NSString::string("seven").get());
    return 0;
}
