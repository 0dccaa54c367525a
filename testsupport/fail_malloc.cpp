// An LD_PRELOAD library that makes allocations fail, so that the tests can reach the programs'
// out-of-memory paths: malloc for one request size, given in FAIL_MALLOC_SIZE (the 64 KiB input
// buffer); or the Nth call of malloc, calloc and realloc together, given in FAIL_MALLOC_CALL,
// which then writes a line to the file FAIL_MALLOC_MARK, so that a sweep over N sees when a run
// made fewer calls. With FAIL_MALLOC_COUNT, a run that ends normally writes its number of calls
// there, so that a sweep knows how many to fail.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* old, std::size_t size);

static std::size_t failing_size = 0, failing_call = 0, calls = 0;
static bool known = false;

static std::size_t setting(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
}

static void write_line(const char* path, const char* text, std::size_t length)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = write(fd, text, length);
        close(fd);
    }
}

// True when this request is the one to fail.
static bool fails(std::size_t size, bool sized_by_malloc)
{
    if (!known) {
        known = true;  // getenv allocates nothing
        failing_size = setting("FAIL_MALLOC_SIZE");
        failing_call = setting("FAIL_MALLOC_CALL");
    }
    calls++;
    if (sized_by_malloc && failing_size != 0 && size == failing_size)
        return true;
    if (failing_call == 0 || calls != failing_call)
        return false;
    if (const char* mark = std::getenv("FAIL_MALLOC_MARK"))
        write_line(mark, "failed\n", 7);
    return true;
}

extern "C" void* malloc(std::size_t size)
{
    if (fails(size, true)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    if (fails(size, false)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* old, std::size_t size)
{
    // realloc(p, 0) frees: there is nothing to refuse.
    if (size != 0 && fails(size, false)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(old, size);
}

__attribute__((destructor)) static void write_count()
{
    if (const char* path = std::getenv("FAIL_MALLOC_COUNT")) {
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%zu\n", calls);
        if (length > 0)
            write_line(path, text, static_cast<std::size_t>(length));
    }
}
