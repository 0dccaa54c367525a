// An LD_PRELOAD library that makes malloc fail, so that the tests can reach the programs'
// out-of-memory paths: for one request size, given in FAIL_MALLOC_SIZE (the 64 KiB input
// buffer), or for the Nth call alone, given in FAIL_MALLOC_CALL, which then writes a line to the
// file FAIL_MALLOC_MARK, so that a sweep over N sees when a run made fewer calls.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);

static std::size_t setting(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
}

extern "C" void* malloc(std::size_t size)
{
    static std::size_t failing_size = 0, failing_call = 0, calls = 0;
    static bool known = false;
    if (!known) {
        known = true;  // getenv allocates nothing
        failing_size = setting("FAIL_MALLOC_SIZE");
        failing_call = setting("FAIL_MALLOC_CALL");
    }
    calls++;
    if ((failing_size != 0 && size == failing_size) || (failing_call != 0 && calls == failing_call)) {
        if (failing_call != 0) {
            if (const char* mark = std::getenv("FAIL_MALLOC_MARK")) {
                const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND, 0600);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t written = write(fd, "failed\n", 7);
                    close(fd);
                }
            }
        }
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
