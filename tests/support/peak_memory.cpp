// peak_memory FILE PROGRAM [ARGS...]: runs PROGRAM and writes the most memory it held at once
// (its peak resident size in bytes) to FILE; exits as PROGRAM did.
//
// The kernel counts a process's peak from before its exec as well, so a program started straight
// from a large test process would report that process's size: this small one stands between.

#include <cerrno>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_memory FILE PROGRAM [ARGS...]\n");
        return 125;
    }
    const pid_t pid = ::fork();
    if (pid < 0)
        return 126;
    if (pid == 0) {
        ::execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    pid_t waited;
    while ((waited = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (waited != pid)
        return 126;
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out || std::fprintf(out, "%ld\n", usage.ru_maxrss * 1024L) < 0 || std::fclose(out) != 0)
        return 126;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
