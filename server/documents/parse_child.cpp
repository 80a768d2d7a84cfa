#include "documents/parse_child.h"

#include "documents/parse_reply.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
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

/// What a child may use; children are interchangeable when these agree.
struct ChildResources {
    rlim_t memoryBytes = 0;
    rlim_t cpuSeconds = 0;
    bool operator==(const ChildResources &) const = default;
};

/// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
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

/// A started child: its process and the parent's ends of its three descriptors.
struct Child {
    pid_t pid = -1;
    Descriptor document; ///< the child's standard input, an in-memory file still empty
    Descriptor start;    ///< a socket: the document's kind, then its end, sets the child going
    Descriptor reply;    ///< the child's standard output
    std::string program;
    ChildResources resources;

    Child() = default;
    Child(Child &&other) noexcept
        : pid(std::exchange(other.pid, -1)), document(std::move(other.document)), start(std::move(other.start)),
          reply(std::move(other.reply)), program(std::move(other.program)), resources(other.resources)
    {
    }
    ~Child()
    {
        // A child still here was never waited for: a spare no longer wanted, or one whose parent
        // gave up. Reap it, so that nothing is left running or as a zombie.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
};

[[noreturn]] void becomeChild(const char *program, char *const *argv, int document, int reply, int start,
                              const ChildResources &resources)
{
    if (::dup2(document, STDIN_FILENO) < 0 || ::dup2(reply, STDOUT_FILENO) < 0 || ::dup2(start, startDescriptor) < 0)
        ::_exit(sandboxFailureExitCode);
    // The server's listening and client sockets, its database and every other descriptor stay out.
    if (::syscall(SYS_close_range, startDescriptor + 1u, ~0u, 0u) != 0)
        for (int fd = startDescriptor + 1; fd < 4096; ++fd)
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
    // bounds its heap through its own allocator instead (parse_child_sanitizer.cpp).
    limit(RLIMIT_AS, resources.memoryBytes, resources.memoryBytes);
#endif
    limit(RLIMIT_CPU, resources.cpuSeconds, resources.cpuSeconds + 1);
    limit(RLIMIT_FSIZE, 0, 0);
    limit(RLIMIT_CORE, 0, 0);

    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &noSocketsFilter()) != 0)
        ::_exit(sandboxFailureExitCode);

    ::execve(program, argv, environ);
    ::_exit(127);
}

/// Starts a child, which loads the program and waits for its document. Returns at once.
Child startChild(const std::string &program, const ChildResources &resources)
{
    Child child;
    child.program = program;
    child.resources = resources;
    child.document = Descriptor(::memfd_create("tavro-document", MFD_CLOEXEC));
    int replyEnds[2], startEnds[2];
    if (child.document.get() < 0 || ::pipe2(replyEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the descriptors of a parse child");
    child.reply = Descriptor(replyEnds[0]);
    const Descriptor replyWrite(replyEnds[1]);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, startEnds) != 0)
        throw std::runtime_error("cannot create the descriptors of a parse child");
    child.start = Descriptor(startEnds[0]);
    const Descriptor startRead(startEnds[1]);
    ::fcntl(child.reply.get(), F_SETPIPE_SZ, 1 << 20); // fewer wake-ups for a long reply; a hint only

    std::string programArgument = program;
    char *argv[] = {programArgument.data(), nullptr};
    child.pid = ::fork();
    if (child.pid < 0)
        throw std::runtime_error("cannot start a parse child");
    if (child.pid == 0)
        becomeChild(program.c_str(), argv, child.document.get(), replyWrite.get(), startRead.get(), resources);
    return child;
}

/// True while the child waits for its document; a child found ended is reaped here.
bool stillWaiting(Child &child)
{
    int status = 0;
    if (::waitpid(child.pid, &status, WNOHANG) == 0)
        return true;
    child.pid = -1;
    return false;
}

/// One child started ahead, which has loaded its libraries by the time the next upload comes, so
/// that the upload does not wait for the start (a few milliseconds of loading and linking). The
/// next one is started by a thread of its own, so that the upload whose child has just finished
/// does not wait for that either.
class SpareChild {
public:
    ~SpareChild()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_starter.joinable())
            m_starter.join();
    }

    /// The spare when it suits, else a child started now.
    Child take(const std::string &program, const ChildResources &resources)
    {
        std::optional<Child> spare;
        {
            std::lock_guard lock(m_mutex);
            if (m_spare) {
                spare.emplace(std::move(*m_spare));
                m_spare.reset();
            }
        }
        if (spare && spare->program == program && spare->resources == resources && stillWaiting(*spare))
            return std::move(*spare);
        return startChild(program, resources);
    }

    /// Has the next spare started soon, unless one is there or on its way.
    void replenish(const std::string &program, const ChildResources &resources)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_spare || m_wanted || m_stopping)
                return;
            m_wanted.emplace(Wanted{program, resources});
            if (!m_starter.joinable())
                m_starter = std::thread([this] { startSpares(); });
        }
        m_wake.notify_one();
    }

private:
    struct Wanted {
        std::string program;
        ChildResources resources;
    };

    void startSpares()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || m_wanted; });
            if (m_stopping)
                return;
            const Wanted wanted = std::move(*m_wanted);
            m_wanted.reset();
            lock.unlock();
            std::optional<Child> next;
            try {
                next.emplace(startChild(wanted.program, wanted.resources));
            } catch (const std::runtime_error &) {
                // No spare this time: the next upload starts its own child and reports what fails.
            }
            lock.lock();
            if (next && !m_spare && !m_stopping)
                m_spare.emplace(std::move(*next));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Child> m_spare;
    std::optional<Wanted> m_wanted;
    bool m_stopping = false;
    std::thread m_starter; ///< declared last: it uses everything above
};

/// Hands the child its document and kind. A child already gone shows it in its exit status.
void handOver(Child &child, DocumentKind kind, std::string_view bytes)
{
    for (std::string_view rest = bytes; !rest.empty();) {
        const ssize_t written = ::write(child.document.get(), rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::runtime_error("cannot write the document file for the parse child");
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The child shares this file position: start it at the beginning for a child that reads.
    if (::lseek(child.document.get(), 0, SEEK_SET) != 0)
        throw std::runtime_error("cannot rewind the document file for the parse child");
    const std::string_view word = kindArgument(kind);
    [[maybe_unused]] const ssize_t sent = ::send(child.start.get(), word.data(), word.size(), MSG_NOSIGNAL);
    child.start.reset();
    child.document.reset();
}

std::filesystem::path defaultParseProgram()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return parseProgramFor(error ? std::filesystem::path("./tavro-server") : self);
}

enum class Ending { finished, timedOut, replyTooLarge };

struct ChildOutcome {
    Ending ending = Ending::finished;
    int status = 0; ///< as waitpid reports it
    std::string reply;
};

ChildOutcome collect(Child &child, Clock::time_point deadline, std::size_t replyBytes)
{
    ChildOutcome outcome;
    Descriptor exitWatch(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
    const int replyPipe = child.reply.get();
    // Left uninitialised: the kernel touches only the pages a read fills, where zeroing a
    // megabyte for every read (the end of the reply included) cost milliseconds per upload.
    constexpr std::size_t chunk = 1 << 20; // the pipe's size, when the kernel granted it
    const std::unique_ptr<char[]> buffer(new char[chunk]);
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
        const ssize_t got = ::read(replyPipe, buffer.get(), chunk);
        if (got > 0)
            outcome.reply.append(buffer.get(), static_cast<std::size_t>(got));
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            replyOpen = false;
        if (outcome.reply.size() > replyBytes) {
            outcome.ending = Ending::replyTooLarge;
            break;
        }
    }
    if (outcome.ending != Ending::finished)
        ::kill(child.pid, SIGKILL);
    while (::waitpid(child.pid, &outcome.status, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
    return outcome;
}

} // namespace

ImportedDocument parseInChild(DocumentKind kind, std::string_view bytes, const ChildLimits &limits)
{
    static SpareChild spare;
    const std::string program = (limits.program.empty() ? defaultParseProgram() : limits.program).string();
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.timeLimit).count();
    const ChildResources resources{static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(std::max<long long>(seconds, 0) + 1)};

    Child child = spare.take(program, resources);
    const auto deadline = Clock::now() + limits.timeLimit;
    handOver(child, kind, bytes);
    const ChildOutcome outcome = collect(child, deadline, limits.replyBytes);
    // The next spare loads after this child has finished, so that it takes no CPU from it.
    spare.replenish(program, resources);
    const int status = outcome.status;
    if (outcome.ending == Ending::timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        throw ImportError(ImportError::Kind::unreadable, fileNoun(kind) + " took too long to read; it may be damaged or unusually complex.");
    if (outcome.ending == Ending::replyTooLarge)
        throw ImportError(ImportError::Kind::unreadable, fileNoun(kind) + " holds more text than the server accepts.");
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
    throw ImportError(ImportError::Kind::unreadable, fileNoun(kind) + " could not be read: reading it failed or needed more memory than the "
                           "server allows. The file may be damaged.");
}

std::filesystem::path parseProgramFor(const std::filesystem::path &serverProgram)
{
    // The child is no command of its own: an installation keeps it out of PATH, among the helpers.
    const std::filesystem::path beside = serverProgram.parent_path() / "tavro-parse";
    std::error_code error;
    if (std::filesystem::exists(beside, error))
        return beside;
    return serverProgram.parent_path().parent_path() / "libexec" / "tavro" / "tavro-parse";
}

} // namespace tavro::server
