// Opening a file with the action the desktop associates with it, as the
// Windows shell does: a program (an ELF file or a script) is started
// directly; a document goes to the default application for its type.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "platform/posix/shebang_line.h"

extern char** environ;

namespace {

enum class FileKind {
    Elf,
    Script,  // starts with "#!"
    Document,
    Unusable,
};

// The work folder's lock, once handed to launches (-1 before).
int handedLock = -1;

int PidfdOpen(pid_t pid)
{
    // Always close-on-exec: later launches never inherit it.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Decides by the first bytes, not by the execute bit: an extracted product
// comes out of the package without one, as an .exe does on Windows. A
// program gets its owner's execute bit here, while the file is open.
FileKind Examine(const std::string& path)
{
    int fd;
    do {
        // Non-blocking, so that a FIFO planted under the name cannot hang us.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FileKind::Unusable;

    FileKind kind = FileKind::Unusable;
    struct stat st {};
    if (fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            kind = FileKind::Document;  // the file manager's business, as Explorer's on Windows
        } else if (S_ISREG(st.st_mode)) {
            unsigned char head[4] = {};
            std::size_t got = 0;
            bool readable = true;
            while (got < sizeof head) {
                const ssize_t n = pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) readable = false;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            const bool elf = got == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
            const bool script = got >= 2 && head[0] == '#' && head[1] == '!';
            if (!readable) {
                kind = FileKind::Unusable;
            } else if (elf || script) {
                // Failure is left to the start itself: a file we may not
                // change may still be executable by us.
                if (!(st.st_mode & S_IXUSR)) fchmod(fd, (st.st_mode & 07777) | S_IXUSR);
                kind = elf ? FileKind::Elf : FileKind::Script;
            } else {
                kind = FileKind::Document;
            }
        }
    }
    close(fd);
    return kind;
}

// True when the file lies on a file system mounted noexec, where the kernel
// refuses to start it whatever its mode says.
bool OnNoexecMount(const std::string& path)
{
    struct statvfs fs {};
    return statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0;
}

// argv[0] is what is started.
bool Spawn(std::vector<std::string> argv, ProcessHandle& process, int& error)
{
    // The product starts as one started from the desktop would: default
    // signal handling (GLib's sockets make this process ignore SIGPIPE, and
    // an ignored signal stays ignored across exec), nothing blocked, and none
    // of our descriptors beyond the standard three, but for a copy of the
    // work folder's lock: the folder stays live while the product runs.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return false;
    }
    int firstClosed = kHandedLockDescriptor;
    if (handedLock >= 0 && posix_spawn_file_actions_adddup2(&actions, handedLock, kHandedLockDescriptor) == 0) {
        firstClosed = kHandedLockDescriptor + 1;
    }
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
#else
    (void)firstClosed;
#endif

    // No working folder: it inherits ours, as on Windows, and so does the
    // environment.
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    error = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;

    // Without a handle it is started all the same, with nothing to track it by.
    process = AdoptChild(pid);
    return true;
}

// A script the kernel will not start from where it lies: its interpreter is
// started instead, with the script's path, as the kernel would have done.
bool StartThroughInterpreter(const std::string& path, ProcessHandle& process)
{
    char head[kShebangLineMax + 1];
    std::size_t got = 0;
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return false;
        while (got < sizeof head) {
            const ssize_t n = pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        close(fd);
    }
    ShebangLine line;
    if (!ParseShebangLine(head, got, line)) return false;
    std::vector<std::string> argv = {line.interpreter};
    if (!line.argument.empty()) argv.push_back(line.argument);
    argv.push_back(path);
    int error = 0;
    return Spawn(std::move(argv), process, error);
}

// No arguments and no working folder: it inherits ours, as on Windows. Only
// the mount's noexec is stepped round: any other refusal (a security policy
// that bars the file, a mode we could not change) stands.
bool StartProgram(const std::string& path, bool script, ProcessHandle& process)
{
    if (script && OnNoexecMount(path)) return StartThroughInterpreter(path, process);
    int error = 0;
    return Spawn({path}, process, error);
}

void OnLaunched(GAppLaunchContext*, GAppInfo*, GVariant* platformData, gpointer data)
{
    gint32 pid = 0;
    if (platformData && g_variant_lookup(platformData, "pid", "i", &pid)) *static_cast<pid_t*>(data) = pid;
}

bool OpenDocument(const std::string& path, ProcessHandle& process)
{
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);

    // The application gets no copy of the work folder's lock: GIO closes
    // every descriptor it was not told of. It keeps the folder live by using
    // the file instead (see FolderUsedByOthers).
    GAppLaunchContext* context = g_app_launch_context_new();
    pid_t pid = 0;
    g_signal_connect(context, "launched", G_CALLBACK(OnLaunched), &pid);
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri, context, &error);
    g_object_unref(context);
    g_free(uri);
    if (error) g_error_free(error);
    if (!opened) return false;

    // An application activated over D-Bus reports no process. GLib starts the
    // others through a double fork: not our child, so it is watched through
    // a pidfd only. Had it ended already, there is nothing left to watch.
    if (pid > 0) {
        const int fd = PidfdOpen(pid);
        if (fd >= 0) process = static_cast<ProcessHandle>(fd) + 1;
    }
    return true;
}

}  // namespace

bool PosixPlatform::ShellExecuteEx(const std::string& file, ProcessHandle& process)
{
    process = kNoProcess;
    // A name with a NUL in it would quietly stand for a shorter one.
    if (file.empty() || file.find('\0') != std::string::npos) return false;
    switch (Examine(file)) {
    case FileKind::Elf:
        return StartProgram(file, false, process);
    case FileKind::Script:
        return StartProgram(file, true, process);
    case FileKind::Document:
        return OpenDocument(file, process);
    case FileKind::Unusable:
        break;
    }
    return false;
}

void PosixPlatform::HandFolderLockToLaunches(FileHandle lock)
{
    handedLock = static_cast<int>(lock);
}

bool PosixPlatform::ProgramBarredFromRunning(const std::string& file)
{
    // Examine also gives a program its execute bit, which it would get when
    // started in any case.
    return !file.empty() && file.find('\0') == std::string::npos && Examine(file) == FileKind::Elf &&
           OnNoexecMount(file);
}
