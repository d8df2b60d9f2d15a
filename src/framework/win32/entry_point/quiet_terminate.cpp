// The handler std::terminate runs. The library's own prints the exception's
// demangled type to stderr, which a window program does not have; the
// demangler alone would be a tenth of the stub.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler()
{
    std::abort();
}

}  // namespace __gnu_cxx
