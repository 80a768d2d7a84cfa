#include "parse_child.h"

#include "parse_reply.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

extern char **environ;

namespace tavro::server {

namespace {

using Clock = std::chrono::steady_clock;

#if defined(__x86_64__)
constexpr std::uint32_t nativeAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t nativeAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "the parse child's seccomp filter knows x86-64 and AArch64 only"
#endif

/// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

/// A seccomp filter that refuses to create sockets (and io_uring instances, which can create
/// them too) and refuses every system call of a foreign ABI, through which those could be
/// reached under other numbers.
const sock_fprog &noSocketsFilter()
{
    static sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1), // x32 system calls
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    static const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return filter;
}

/// Everything the child needs, prepared before fork: after it only async-signal-safe calls run.
struct ChildSetup {
    const char *program;
    char *const *argv;
    int document;
    int reply;
    rlim_t memoryBytes;
    rlim_t cpuSeconds;
};

[[noreturn]] void becomeChild(const ChildSetup &setup)
{
    if (::dup2(setup.document, STDIN_FILENO) < 0 || ::dup2(setup.reply, STDOUT_FILENO) < 0)
        ::_exit(sandboxFailureExitCode);
    // The server's listening and client sockets, its database and every other descriptor stay out.
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int fd = 3; fd < 4096; ++fd)
            ::close(fd);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_IGN; // a write past RLIMIT_FSIZE fails with EFBIG instead of killing
    ::sigaction(SIGXFSZ, &action, nullptr);
    action.sa_handler = SIG_DFL; // a child whose reader is gone ends at its next write
    ::sigaction(SIGPIPE, &action, nullptr);

    const auto limit = [](int resource, rlim_t soft, rlim_t hard) {
        const rlimit value{soft, hard};
        if (::setrlimit(resource, &value) != 0)
            ::_exit(sandboxFailureExitCode);
    };
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space before main, so a sanitized child
    // bounds its heap through its own allocator instead (tavro_parse.cpp).
    limit(RLIMIT_AS, setup.memoryBytes, setup.memoryBytes);
#endif
    limit(RLIMIT_CPU, setup.cpuSeconds, setup.cpuSeconds + 1);
    limit(RLIMIT_FSIZE, 0, 0);
    limit(RLIMIT_CORE, 0, 0);

    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &noSocketsFilter()) != 0)
        ::_exit(sandboxFailureExitCode);

    ::execve(setup.program, setup.argv, environ);
    ::_exit(127);
}

/// The document as an anonymous in-memory file, which becomes the child's standard input; the
/// child maps it instead of copying it through a pipe.
Descriptor documentFile(std::string_view bytes)
{
    Descriptor file(::memfd_create("tavro-document", MFD_CLOEXEC));
    if (file.get() < 0)
        throw std::runtime_error("cannot create the document file for the parse child");
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::runtime_error("cannot write the document file for the parse child");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // The child shares this file position: start it at the beginning for a child that reads.
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
        throw std::runtime_error("cannot rewind the document file for the parse child");
    return file;
}

std::filesystem::path defaultParseProgram()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()) / "tavro-parse";
}

enum class Ending { finished, timedOut, replyTooLarge };

struct ChildOutcome {
    Ending ending = Ending::finished;
    int status = 0; ///< as waitpid reports it
    std::string reply;
};

ChildOutcome collect(pid_t pid, int replyPipe, Clock::time_point deadline, std::size_t replyBytes)
{
    ChildOutcome outcome;
    Descriptor exitWatch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool replyOpen = true;
    bool exited = false;
    while (replyOpen || !exited) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            outcome.ending = Ending::timedOut;
            break;
        }
        // Without a pidfd (kernels before 5.3) the end of the reply stands for the exit.
        pollfd watched[2] = {{replyOpen ? replyPipe : -1, POLLIN, 0}, {exitWatch.get(), POLLIN, 0}};
        if (exitWatch.get() < 0)
            exited = true;
        if (::poll(watched, 2, static_cast<int>(std::min<long long>(left, 60'000))) < 0 && errno != EINTR)
            throw std::runtime_error("cannot wait for the parse child");
        if (watched[1].revents != 0)
            exited = true;
        if (watched[0].revents == 0)
            continue;
        const std::size_t had = outcome.reply.size();
        outcome.reply.resize(had + 65536);
        const ssize_t got = ::read(replyPipe, outcome.reply.data() + had, 65536);
        outcome.reply.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            replyOpen = false;
        if (outcome.reply.size() > replyBytes) {
            outcome.ending = Ending::replyTooLarge;
            break;
        }
    }
    if (outcome.ending != Ending::finished)
        ::kill(pid, SIGKILL);
    while (::waitpid(pid, &outcome.status, 0) < 0 && errno == EINTR) {
    }
    return outcome;
}

std::string fileNoun(DocumentKind kind) { return kind == DocumentKind::pdf ? "The PDF file" : "The text file"; }

} // namespace

ImportedDocument parseInChild(DocumentKind kind, std::string_view bytes, const ChildLimits &limits)
{
    const std::string program = (limits.program.empty() ? defaultParseProgram() : limits.program).string();
    std::string kindArgument = kind == DocumentKind::pdf ? pdfKindArgument : textKindArgument;
    std::string programArgument = program;
    char *argv[] = {programArgument.data(), kindArgument.data(), nullptr};

    const Descriptor document = documentFile(bytes);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the pipe for the parse child");
    Descriptor replyRead(pipeEnds[0]);
    Descriptor replyWrite(pipeEnds[1]);
    ::fcntl(replyRead.get(), F_SETPIPE_SZ, 1 << 20); // fewer wake-ups for a long reply; a hint only

    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.timeLimit).count();
    const ChildSetup setup{program.c_str(), argv, document.get(), replyWrite.get(),
                           static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(std::max<long long>(seconds, 0) + 1)};
    const auto deadline = Clock::now() + limits.timeLimit;
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot start the parse child");
    if (pid == 0)
        becomeChild(setup);
    replyWrite.reset(); // the reply ends when the child's copy closes

    const ChildOutcome outcome = collect(pid, replyRead.get(), deadline, limits.replyBytes);
    const int status = outcome.status;
    if (outcome.ending == Ending::timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        throw ImportError(422, fileNoun(kind) + " took too long to read; it may be damaged or unusually complex.");
    if (outcome.ending == Ending::replyTooLarge)
        throw ImportError(422, fileNoun(kind) + " holds more text than the server accepts.");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw std::runtime_error("cannot run the parse program " + program);
    if (WIFEXITED(status) && WEXITSTATUS(status) == sandboxFailureExitCode)
        throw std::runtime_error("the parse child could not set its limits");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        if (std::optional<ImportedDocument> parsed = decodeReply(outcome.reply))
            return std::move(*parsed);
    std::cerr << "tavro-server: the parse child failed ("
              << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                      : "exit code " + std::to_string(WEXITSTATUS(status)))
              << ")\n";
    throw ImportError(422, fileNoun(kind) + " could not be read: reading it failed or needed more memory than the "
                           "server allows. The file may be damaged.");
}

} // namespace tavro::server
