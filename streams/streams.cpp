// The standard streams of every program: kept taken, written line by line and checked at exit,
// a failed allocation reported; the silent programs' reports and command line.
#include "streams.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

// open_standard_streams puts the caller's two report functions in file-wide state, where the
// terminate handler and the exit check find them, since neither can be passed arguments. During
// the run put_standard_output leaves its first failure there too, and check_standard_output turns
// that, a closed descriptor or a failed last flush into status 1. open_silent_streams is the same
// set-up under a name that report_failure and silent_command_line also print, so it has to come
// before them.
static void (*report_lost)(int error) = nullptr;
static void (*report_out_of_memory)() = nullptr;
static void (*clean_up_on_abrupt_end)() = nullptr;
static bool standard_output_closed = false;
static bool silent_program = false;
static bool standard_output_used = false;  // put_standard_output was called
static int standard_output_error = 0;      // the first failure that put_standard_output saw

static void check_standard_output()
{
    int error = 0;
    // The null device took the writes without an error, so only these flags can tell that the text
    // was lost.
    if (standard_output_closed && (!silent_program || standard_output_used))
        error = EBADF;
    else if (standard_output_error != 0)
        error = standard_output_error;
    else if (std::fflush(stdout) != 0)
        error = errno != 0 ? errno : EIO;
    else if (std::ferror(stdout))
        error = EIO;
    if (error == 0)
        return;
    report_lost(error);
    // This runs inside exit, which must not be entered a second time.
    std::_Exit(1);
}

// An exception that nothing caught: a failed allocation is reported, anything else aborts.
static void end_uncaught()
{
    try {
        // Rethrowing is how the handler learns the type. The pointer is null when terminate was
        // called with no exception in flight, and that goes on to abort.
        if (const std::exception_ptr uncaught = std::current_exception())
            std::rethrow_exception(uncaught);
    } catch (const std::bad_alloc&) {
        if (clean_up_on_abrupt_end != nullptr)
            clean_up_on_abrupt_end();
        report_out_of_memory();
        // std::_Exit need not write out buffered text, so it is flushed first.
        std::fflush(nullptr);
        std::_Exit(1);
    } catch (...) {
    }
    std::abort();
}

void open_standard_streams(void (*report)(int error), void (*out_of_memory)(), bool silent)
{
    silent_program = silent;
    report_lost = report;
    report_out_of_memory = out_of_memory;
    std::set_terminate(end_uncaught);
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // there, line buffering is full buffering
#else
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        standard_output_closed = standard_output_closed || fd == 1;
        // open takes the lowest free number. Going upwards, all below fd are taken, so it must
        // return fd: with 0 and 2 closed, the passes give 0, skip 1, give 2.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            std::_Exit(1);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
    // Exit handlers run in reverse order, so one registered this early also sees what later ones
    // print.
    std::atexit(check_standard_output);
}

void on_abrupt_end(void (*clean_up)())
{
    clean_up_on_abrupt_end = clean_up;
}

static const char* silent_program_name = "";

static void print_lost_silently(int error)
{
    report_failure("standard output", std::strerror(error));
}

static void print_out_of_memory_silently()
{
    std::fprintf(stderr, "%s: out of memory\n", silent_program_name);
}

void open_silent_streams(const char* name)
{
    // The pointer is kept, not the text: name must last until the exit check has run.
    silent_program_name = name;
    open_standard_streams(print_lost_silently, print_out_of_memory_silently, true);
}

int report_failure(const char* file, const std::string& reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", silent_program_name, file, reason.c_str());
    return 1;
}

void put_standard_output(const char* text)
{
    standard_output_used = true;
    // Cleared so that an old errno is not taken for this write's reason.
    errno = 0;
    if ((std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) && standard_output_error == 0)
        standard_output_error = errno != 0 ? errno : EIO;
}

FilesLine silent_command_line(int argc, char** argv, const SilentCommand& command)
{
    FilesLine line;
    const auto wrong = [&](const std::string& what) {
        std::fprintf(stderr, "%s: %s\n%s", silent_program_name, what.c_str(), command.usage);
        line.status = 1;
        return line;
    };
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        put_standard_output((std::string(command.usage) + "\n" + command.about).c_str());
        return line;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        put_standard_output(command.version);
        return line;
    }
    unsigned files = command.files;
    int first = 1;
    // A lone "-" counts as a file. For "-a -- -b c", first stops at 3 and the files are "-b" and
    // "c".
    for (; first < argc && argv[first][0] == '-' && argv[first][1] != 0; first++) {
        if (std::strcmp(argv[first], "--") == 0) {
            first++;
            break;
        }
        const SilentOption* option = nullptr;
        for (const SilentOption& o : command.options)
            if (std::strcmp(argv[first], o.name) == 0)
                option = &o;
        if (option == nullptr)
            return wrong(std::string("unknown option '") + argv[first] + "'");
        *option->set = true;
        // The last option with a count of its own wins.
        files = option->files != 0 ? option->files : files;
    }
    if (static_cast<unsigned>(argc - first) != files)
        return wrong(std::string(files == 1 ? "an input file" : "an input file and an output file") + ", not " +
                     std::to_string(argc - first));
    line.files.assign(argv + first, argv + argc);
    return line;
}

void print_lost_standard_output(int)
{
    std::fputs("Error : can't write standard output\n", stderr);
}

void print_out_of_memory()
{
    std::fputs("Error : memory\n", stdout);
}
