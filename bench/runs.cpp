// Times whole runs of commands: every round runs each command once, in turn, so that all of them
// see the same machine; then prints each command's median wall time and median CPU time (user +
// system, from the kernel's accounting of the child) in microseconds.
//   runs [--spread K] ROUNDS [>FILE] COMMAND ARGS... [-- [>FILE] COMMAND ARGS...]...
// Standard output goes to FILE when one is given, else to /dev/null. With --spread K, "{}" in an
// argument stands for the round's number modulo K: with K above ROUNDS, a command whose output
// is out{}.s writes a new file every round, as a clean build does.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

struct Command {
    std::string output = "/dev/null";
    std::vector<std::string> words;
    std::vector<double> wall, cpu;  // microseconds, one per round
};

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The command's words for this round, "{}" replaced by its number modulo spread.
static std::vector<std::string> words_for(const Command& c, int round, int spread)
{
    std::vector<std::string> words = c.words;
    for (auto& word : words)
        for (std::size_t at; (at = word.find("{}")) != std::string::npos;)
            word.replace(at, 2, std::to_string(round % spread));
    return words;
}

static bool run_once(Command& c, const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const auto& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, c.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    const auto end = std::chrono::steady_clock::now();
    c.wall.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    c.cpu.push_back(usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1e6 +
                    usage.ru_stime.tv_usec);
    return true;
}

int main(int argc, char** argv)
{
    int first = 1, spread = 1;
    if (argc > 2 && std::string(argv[1]) == "--spread") {
        spread = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: runs [--spread K] ROUNDS [>FILE] COMMAND ARGS... [-- ...]\n");
        return 1;
    }
    const int rounds = std::atoi(argv[first]);
    std::vector<Command> commands(1);
    for (int i = first + 1; i < argc; i++) {
        const std::string word = argv[i];
        if (word == "--")
            commands.emplace_back();
        else if (word[0] == '>' && commands.back().words.empty())
            commands.back().output = word.substr(1);
        else
            commands.back().words.push_back(word);
    }
    for (int round = 0; round < rounds; round++)
        for (auto& c : commands)
            if (c.words.empty() || !run_once(c, words_for(c, round, spread))) {
                std::fprintf(stderr, "runs: cannot run %s\n", c.words.empty() ? "nothing" : c.words[0].c_str());
                return 1;
            }
    for (const auto& c : commands)
        std::printf("%.1f %.1f\n", median(c.wall), median(c.cpu));
    return 0;
}
