// Programs run beside calcrun by fork and exec, kept in a fixed table that a signal handler may read
// at any moment, and stopped with it.
#include "processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// The size is fixed because the handler walks the table: storage that could move or grow might be
// caught halfway. With sixteen slots taken, start_program returns -1.
constexpr int most_programs = 16;
// Each slot holds a running program's process, or 0 when free: start_program fills it and forget
// empties it.
volatile pid_t started[most_programs];
volatile std::sig_atomic_t signal_seen = 0;

// Keeps to what a signal handler may do: it sets a flag and calls kill, without locks or
// allocation. It reaps nothing and returns to the interrupted code, which learns of the signal
// from stopped_by().
void stop_on_signal(int signal_number)
{
    signal_seen = signal_number;
    for (int k = 0; k < most_programs; k++)
        if (started[k] > 0)
            kill(started[k], SIGKILL);
}

// Called once a process has been reaped: the system may give its number to another process, which
// the handler would then kill.
void forget(pid_t process)
{
    for (int k = 0; k < most_programs; k++)
        if (started[k] == process)
            started[k] = 0;
}

// argv and envp for exec, built before the fork: the child only execs.
struct ExecWords {
    // Owns the characters that words points into, so text must not change after the constructor,
    // and a copy would still point into its source.
    std::vector<std::string> text;
    std::vector<char*> words;
    explicit ExecWords(std::vector<std::string> all) : text(std::move(all))
    {
        for (std::string& t : text)
            words.push_back(t.data());
        words.push_back(nullptr);
    }
};

// An added variable replaces the inherited one of the same name: with DISPLAY=:5 added, an
// inherited DISPLAY=:0 is dropped. Names are compared whole, up to the equals sign.
ExecWords environment_with(const std::vector<std::string>& added)
{
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; e++) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& a : added)
            replaced = replaced || a.substr(0, a.find('=')) == name;
        if (!replaced)
            all.push_back(entry);
    }
    all.insert(all.end(), added.begin(), added.end());
    return ExecWords(all);
}

}  // namespace

pid_t start_program(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                    const std::string& folder, const std::string& log)
{
    // The slot is found before the fork, so a full table starts no child that could not be
    // recorded.
    int slot = 0;
    while (slot < most_programs && started[slot] != 0)
        slot++;
    if (slot == most_programs)
        return -1;
    ExecWords argv(args);
    ExecWords envp = environment_with(environment);
    const std::string out = log.empty() ? "/dev/null" : log;
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDONLY);
        // The log is opened before chdir, so a relative log path counts from calcrun's folder and
        // not from the program's.
        if (fd < 0 || null < 0 || dup2(null, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0 ||
            (!folder.empty() && chdir(folder.c_str()) != 0))
            _exit(127);
        // Returns only on failure. The parent has its process number by then, so a program that is
        // not found shows as one that ended at once, with status 127.
        execvpe(argv.words[0], argv.words.data(), envp.words.data());
        _exit(127);
    }
    if (child > 0)
        started[slot] = child;
    return child;
}

int run_program(const std::vector<std::string>& args, const std::vector<std::string>& environment, std::string& output)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return -1;
    ExecWords argv(args);
    ExecWords envp = environment_with(environment);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(pipe_ends[1], 1) < 0 || dup2(null, 2) < 0)
            _exit(127);
        close(pipe_ends[0]);
        execvpe(argv.words[0], argv.words.data(), envp.words.data());
        _exit(127);
    }
    // The parent's copy of the writing end must go, or read would never report the end of the
    // output.
    close(pipe_ends[1]);
    output.clear();
    char buffer[4096];
    for (ssize_t got; child > 0 && (got = read(pipe_ends[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    close(pipe_ends[0]);
    int status = 0;
    if (child < 0)
        return -1;
    // Waits only after the pipe is drained: a child blocked on a full pipe would never end.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool still_running(pid_t process)
{
    if (process <= 0)
        return false;
    int status = 0;
    const pid_t ended = waitpid(process, &status, WNOHANG);
    if (ended == 0)
        return true;
    forget(process);
    return false;
}

void stop_program(pid_t process)
{
    if (!still_running(process))
        return;
    kill(process, SIGTERM);
    // Up to 40 waits of 25 ms, one second in all; still_running reaps the process as soon as it
    // ends.
    for (int k = 0; k < 40 && still_running(process); k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (still_running(process)) {
        kill(process, SIGKILL);
        int status = 0;
        waitpid(process, &status, 0);
        forget(process);
    }
}

void hold_signals()
{
    struct sigaction action {};
    action.sa_handler = stop_on_signal;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        sigaction(s, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int stopped_by()
{
    return signal_seen;
}

namespace {
double paused = 0;  // seconds, all pauses of the run
}  // namespace

double paused_seconds()
{
    return paused;
}

void pause_for(unsigned ms)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeps in slices of at most 20 ms so that a signal is noticed soon: 50 ms goes as about 20,
    // 20 and 10.
    while (stopped_by() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(
            std::min(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()),
                     std::chrono::milliseconds(20)));
    // Adds the time that really passed, so a pause cut short by a signal counts only for what it
    // took.
    paused += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
