// The programs calcrun runs beside it: started in a folder and environment of its own, waited for
// or left running, and all of them stopped however calcrun ends: a signal stops them at once and
// says so, for the run to clean up after and end by that signal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts the program (args[0], looked up on the PATH) in folder with these variables added to
// the environment, its output and errors to log (a file; empty: /dev/null): its process, or -1.
// It is stopped with the others when calcrun ends.
pid_t start_program(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                    const std::string& folder, const std::string& log);

// Runs the program to its end, its output into output: its exit status, or -1 when it could not
// run.
int run_program(const std::vector<std::string>& args, const std::vector<std::string>& environment, std::string& output);

// Whether the process still runs (it is reaped when it has ended).
bool still_running(pid_t process);

// Stops the process: SIGTERM, then SIGKILL if it has not ended soon after; reaped.
void stop_program(pid_t process);

// From now on SIGHUP, SIGINT, SIGQUIT and SIGTERM stop every program started, and are kept for
// stopped_by() to report; SIGPIPE is ignored.
void hold_signals();

// The signal that came, or 0.
int stopped_by();

// Sleeps ms milliseconds, or less if a signal comes.
void pause_for(unsigned ms);

// How long the run has paused so, in seconds.
double paused_seconds();
