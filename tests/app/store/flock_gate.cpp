// Preloaded into a child process (LD_PRELOAD) to hold its first flock call until the test lets it
// go: the child announces that it has reached flock by creating GATE.waiting and goes on once
// GATE.go exists, GATE being the path in TAVRO_FLOCK_GATE. Without that variable it does nothing.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto next = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    static bool held = false;
    const char *gate = std::getenv("TAVRO_FLOCK_GATE");
    if (gate && !held) {
        held = true;
        const std::string waiting = std::string(gate) + ".waiting";
        const std::string go = std::string(gate) + ".go";
        const int announce = ::open(waiting.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (announce >= 0)
            ::close(announce);
        // Bounded, so that a test that never opens the gate cannot leave this process behind.
        for (int i = 0; i < 30000 && ::access(go.c_str(), F_OK) != 0; ++i)
            ::usleep(1000);
    }
    return next(fd, operation);
}
