// An LD_PRELOAD library that makes malloc fail for one request size, given in FAIL_MALLOC_SIZE,
// so that the tests can reach the programs' out-of-memory paths for their 64 KiB input buffer.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);

extern "C" void* malloc(std::size_t size)
{
    static std::size_t failing = 0;
    static bool known = false;
    if (!known) {
        const char* text = std::getenv("FAIL_MALLOC_SIZE");
        failing = text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
        known = true;
    }
    if (failing != 0 && size == failing) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
