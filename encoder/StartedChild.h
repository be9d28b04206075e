#pragma once

// Starting a program with plain POSIX calls, usable before any Qt object
// exists (a run started from main()) and off the GUI thread. Not on Windows.

#include <string>
#include <sys/types.h>
#include <vector>

// A child process as it was started: its pid, a pidfd that becomes readable
// when it exits, and the reading end of a non-blocking close-on-exec pipe
// holding its merged standard output and error. Whoever holds it owns the
// fds and must reap the child; -1 where there is none.
struct TStartedChild
{
    pid_t Pid = -1;
    int PidFd = -1;
    int OutputFd = -1;
};

struct TSpawnRequest
{
    std::string Program;           // a path: no search of PATH
    std::vector<std::string> Argv; // argv[0] first; empty: Program alone
    // NAME=value entries laid over the environment (as LC_ALL=C.UTF-8).
    std::vector<std::string> Environment;
    // Standard input, left open here; -1: /dev/null.
    int InputFd = -1;
    // Standard output, left open here; -1: the output pipe, beside the
    // standard error. Standard error always goes to the output pipe.
    int StdoutFd = -1;
};

// Starts the program; the child holds no other fd of this process than
// those asked for. 0 and the child, or the error number (the program's
// exec error, as ENOENT, included) and nothing to clean up.
int SpawnChild(const TSpawnRequest& request, TStartedChild* child);

// Kills a started child, waits for it and closes its fds: for the one that
// is given up before anyone watches it.
void EndStartedChild(TStartedChild& child);

// A pipe whose ends are both close-on-exec, neither of them 0, 1 or 2:
// the ends to pass as InputFd and StdoutFd. 0 or the error number.
int MakeChildPipe(int fds[2]);
