// The outputs of a run put in place together: a new file beside each target, written to the disk,
// the old file kept under a second name, then the renames with signals held, all undone when
// one of them fails. One file past 400 lines: the steps and their undoing are one protocol, each
// step's undo read beside the step.
#include "outputs.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "files.hpp"
#include "streams.hpp"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using NameChar = fs::path::value_type;

// The names a run has made beside its outputs (new files, the second names of old files), for a
// run that ends early to remove: a fixed table of names set before their files are made, as a
// signal handler may read it at any moment.
static constexpr int most_names = 64;
static fs::path made_names[most_names];
static const NameChar* volatile made[most_names];

static void remove_name(const NameChar* name)
{
#ifdef _WIN32
    (void)_wremove(name);
#else
    (void)unlink(name);
#endif
}

void remove_unfinished_outputs()
{
    for (int k = 0; k < most_names; k++)
        if (const NameChar* name = made[k])
            remove_name(name);
}

// Windows has no mask of signals: there a signal that comes while they are held is kept, and
// raised again when the hold ends.
static volatile std::sig_atomic_t holds = 0;
static volatile std::sig_atomic_t kept_signal = 0;

// A signal that ends the run takes the names it made with it; the signal's own action then ends it.
static void end_on_signal(int signal_number)
{
    if (holds > 0) {
        kept_signal = signal_number;
        std::signal(signal_number, end_on_signal);
        return;
    }
    remove_unfinished_outputs();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

static void remove_names_on_signals()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    on_abrupt_end(remove_unfinished_outputs);
#ifdef _WIN32
    const int endings[] = {SIGINT, SIGTERM, SIGBREAK};
#else
    const int endings[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
    // Past a file size limit a write fails (EFBIG) and is reported, in place of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    for (const int signal_number : endings)
        if (std::signal(signal_number, end_on_signal) == SIG_IGN)
            std::signal(signal_number, SIG_IGN);  // left ignored, as nohup leaves them
}

// While signals are held, a name and its entry in the table come and go together, and the
// renames of a run go through as one.
struct HeldSignals {
#ifdef _WIN32
    HeldSignals()
    {
        holds = holds + 1;
    }
    ~HeldSignals()
    {
        holds = holds - 1;
        if (holds == 0 && kept_signal != 0)
            std::raise(kept_signal);
    }
#else
    sigset_t before;
    HeldSignals()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before);
    }
    ~HeldSignals()
    {
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
#endif
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};

namespace {
// One output on its way: written in place, or as a new file that is to take the target's place.
struct Pending {
    std::FILE* in_place = nullptr;  // open until its bytes are written
    fs::path target;                // the file that the new one replaces
    fs::path folder;                // the target's folder, to sync once the new file is in place
    int fresh = -1;                 // the new file's entry in the table, or -1
    int kept = -1;                  // the entry of the old file's second name, or -1 (no old file)
    bool renamed = false;           // the new file has taken the target's place
    bool folder_refused = false;    // the folder would not take the new file
};
}  // namespace

// Forgets a name of the table, removing its file first if remove says so.
static void forget(int& slot, bool remove)
{
    if (slot < 0)
        return;
    [[maybe_unused]] const HeldSignals held;
    if (remove)
        remove_name(made[slot]);
    made[slot] = nullptr;
    slot = -1;
}

// Makes a file of a name no other file has beside path (.NAME.SUFFIX, else with a number after
// it), by make, which returns 0 or the error number of its failure (EEXIST: the name is taken);
// its entry in the table, or -1 with errno set.
template <typename Make> static int make_beside(const fs::path& path, const char* suffix, Make make)
{
    int slot = 0;
    while (slot < most_names && made[slot] != nullptr)
        slot++;
    if (slot == most_names) {
        errno = EMFILE;
        return -1;
    }
    const fs::path folder = path.parent_path();
    const fs::path::string_type name = path.filename().native();
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path::string_type candidate = NameChar('.') + name;
        const std::string ending = attempt == 0 ? suffix : suffix + std::to_string(attempt);
        candidate.append(ending.begin(), ending.end());
        made_names[slot] = folder / candidate;
        [[maybe_unused]] const HeldSignals held;
        const int error = make(made_names[slot].c_str());
        if (error == EEXIST)
            continue;
        if (error != 0) {
            errno = error;
            return -1;
        }
        made[slot] = made_names[slot].c_str();
        return slot;
    }
    errno = EEXIST;
    return -1;
}

// Creates a file of a name no other file has beside target: its descriptor, or -1 with errno set.
static int create_beside(const fs::path& target, const char* suffix, int& slot)
{
    int fd = -1;
    slot = make_beside(target, suffix, [&](const NameChar* name) {
#ifdef _WIN32
        fd = _wopen(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
        return fd < 0 ? errno : 0;
    });
    return slot < 0 ? -1 : fd;
}

// Creates the output's new file beside its target: its descriptor, or -1 with errno set.
static int create_new_file(Pending& pending)
{
    pending.folder = pending.target.parent_path();
    if (pending.folder.empty())
        pending.folder = ".";
    const int fd = create_beside(pending.target, ".new", pending.fresh);
    if (fd < 0) {
        const int error = errno;
        pending.folder_refused = error == EACCES || error == EPERM || error == EROFS;
        errno = error;
    }
    return fd;
}

// Sends the file's bytes to the disk, so that a power cut after the rename finds them there.
static int sync_file(std::FILE* out)
{
    errno = 0;
    if (std::fflush(out) != 0)
        return errno != 0 ? errno : EIO;
#ifdef _WIN32
    return _commit(_fileno(out)) == 0 ? 0 : (errno != 0 ? errno : EIO);
#else
    // EINVAL: a file system that keeps nothing to sync.
    return fsync(fileno(out)) == 0 || errno == EINVAL ? 0 : errno;
#endif
}

// Writes the output's bytes, or has its writer write them, syncs a new file and closes it: 0 or
// the error number of the first failure.
static int write_output(std::FILE* out, const NewOutput& output, bool new_file)
{
    errno = 0;
    int error = 0;
    if (output.write) {
        error = output.write(out);
    } else {
        reserve_output(out, output.size);
        if (std::fwrite(output.data, 1, output.size, out) != output.size)
            error = errno != 0 ? errno : EIO;
    }
    if (error == 0 && new_file)
        error = sync_file(out);
    const int closed = close_output(out);
    return error != 0 ? error : closed;
}

// An output written in place: opened now, and written once every new file is whole.
static int open_in_place(const NewOutput& output, Pending& pending)
{
    pending.in_place = open_file(output.path, "wb");
    return pending.in_place == nullptr ? (errno != 0 ? errno : EIO) : 0;
}

// Writes the new file open as fd and closes it.
static int write_new_file(int fd, const NewOutput& output)
{
#ifdef _WIN32
    std::FILE* out = _fdopen(fd, "wb");
#else
    std::FILE* out = fdopen(fd, "wb");
#endif
    if (out == nullptr) {
        const int error = errno != 0 ? errno : EIO;
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        return error;
    }
    return write_output(out, output, true);
}

#ifdef _WIN32
// A device (NUL, CON, a serial port) or a pipe, by what the system says of an open handle.
static bool is_device(const fs::path& path)
{
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

static int open_output(const NewOutput& output, Pending& pending)
{
    std::error_code error;
    pending.target = file_path(output.path);
    const fs::file_status status = fs::status(pending.target, error);
    if (fs::is_directory(status))
        return EACCES;  // what Windows says of a folder opened as a file
    if ((fs::exists(status) && !fs::is_regular_file(status)) || is_device(pending.target))
        return open_in_place(output, pending);
    if (!pending.target.has_filename())
        return EISDIR;
    const int fd = create_new_file(pending);
    return fd < 0 ? (errno != 0 ? errno : EIO) : write_new_file(fd, output);
}

static int rename_name(const NameChar* from, const NameChar* to)
{
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING))
        return 0;
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

// A rename is made lasting by the file system itself.
static void sync_folder(const fs::path&) {}
#else
static int open_output(const NewOutput& output, Pending& pending)
{
    struct stat status;
    const bool exists = stat(output.path, &status) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && S_ISDIR(status.st_mode))
        return EISDIR;
    // Through symbolic links to the file they name, existing or not: the link stays a link. A
    // name under /dev or /proc, or one whose links lead through /proc (/dev/stdout, /dev/fd/N),
    // may be a file that some process holds open, perhaps to append to: it is written in place,
    // as a device is.
    std::string target = output.path;
    bool held_open = target.rfind("/proc/", 0) == 0 || target.rfind("/dev/", 0) == 0;
    struct stat link_status;
    for (int hops = 0; hops < 40 && lstat(target.c_str(), &link_status) == 0 && S_ISLNK(link_status.st_mode); hops++) {
        std::string link(static_cast<std::size_t>(link_status.st_size) + 1, '\0');
        const ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size())
            break;  // the link changed under us: open it as it now is
        link.resize(static_cast<std::size_t>(length));
        const std::size_t slash = target.rfind('/');
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
        held_open = held_open || target.rfind("/proc/", 0) == 0;
    }
    if ((exists && !S_ISREG(status.st_mode)) || held_open)
        return open_in_place(output, pending);
    // A file that could not be opened for writing is not replaced either.
    if (exists && access(target.c_str(), W_OK) != 0)
        return errno;
    if (target.empty() || target.back() == '/')
        return EISDIR;
    pending.target = target;
    const int fd = create_new_file(pending);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    if (exists) {
        // The old file's owner where the run may give it (as root), then its permission bits.
        if (geteuid() == 0)
            (void)fchown(fd, status.st_uid, status.st_gid);
        (void)fchmod(fd, status.st_mode & 07777);
    }
    return write_new_file(fd, output);
}

static int rename_name(const NameChar* from, const NameChar* to)
{
    return std::rename(from, to) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

// Makes the renames into the folder last: what databases and version control do after a rename.
// A folder that cannot be synced changes nothing the run did: the outputs are in place.
static void sync_folder(const fs::path& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        close(fd);
    }
}
#endif

// The old file's bytes copied into the file open as fd, which is closed: 0 or the error number of
// the failure.
static int copy_old_file(const fs::path& old, int fd)
{
#ifdef _WIN32
    std::FILE* in = _wfopen(old.c_str(), L"rb");
    std::FILE* out = _fdopen(fd, "wb");
#else
    std::FILE* in = std::fopen(old.c_str(), "rb");
    std::FILE* out = fdopen(fd, "wb");
#endif
    int error = in == nullptr || out == nullptr ? (errno != 0 ? errno : EIO) : 0;
    char buffer[1 << 15];
    while (error == 0) {
        errno = 0;
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got == 0) {
            error = std::ferror(in) ? (errno != 0 ? errno : EIO) : 0;
            break;
        }
        if (std::fwrite(buffer, 1, got, out) != got)
            error = errno != 0 ? errno : EIO;
    }
    if (in != nullptr)
        std::fclose(in);
    if (out == nullptr) {
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        return error;
    }
    const int closed = close_output(out);
    return error != 0 ? error : closed;
}

// The old file of a regular output kept under a second name until every rename is done: a hard
// link where the file system has them, else a copy with the old file's permission bits.
static int keep_old_file(const NewOutput&, Pending& pending)
{
    std::error_code missing;
    if (pending.fresh < 0 || !fs::exists(pending.target, missing))
        return 0;
    bool unlinkable = false;
    pending.kept = make_beside(pending.target, ".old", [&](const NameChar* name) {
        std::error_code error;
        fs::create_hard_link(pending.target, name, error);
        if (error == std::errc::file_exists)
            return EEXIST;
        unlinkable = static_cast<bool>(error);
        return unlinkable ? EPERM : 0;
    });
    if (pending.kept >= 0 || !unlinkable)
        return pending.kept >= 0 ? 0 : (errno != 0 ? errno : EIO);
    const int fd = create_beside(pending.target, ".old", pending.kept);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
#ifndef _WIN32
    struct stat status;
    if (stat(pending.target.c_str(), &status) == 0) {
        if (geteuid() == 0)
            (void)fchown(fd, status.st_uid, status.st_gid);
        (void)fchmod(fd, status.st_mode & 07777);
    }
#endif
    const int error = copy_old_file(pending.target, fd);
    if (error != 0)
        forget(pending.kept, true);
    return error;
}

// Puts back the outputs before the one whose rename failed: an old file by its second name, a
// new one removed. A second name that cannot be put back is left as it is: it holds the old file.
static void put_back(std::vector<Pending>& pending, std::size_t failed)
{
    for (std::size_t k = failed; k-- > 0;) {
        Pending& p = pending[k];
        if (!p.renamed)
            continue;
        if (p.kept < 0)
            remove_name(p.target.c_str());
        else if (rename_name(made[p.kept], p.target.c_str()) == 0)
            forget(p.kept, false);
        else
            made[p.kept] = nullptr;
        p.renamed = false;
    }
}

// Renames every new file into its target's place with signals held, so that a signal finds the
// outputs all old or all new; a rename that fails puts back those done. 0, or the error number
// of the failure with failed its output.
static int put_all_in_place(std::vector<Pending>& pending, std::size_t& failed)
{
    [[maybe_unused]] const HeldSignals held;
    for (std::size_t k = 0; k < pending.size(); k++) {
        Pending& p = pending[k];
        if (p.fresh < 0)
            continue;
        if (const int error = rename_name(made[p.fresh], p.target.c_str()); error != 0) {
            failed = k;
            put_back(pending, k);
            return error;
        }
        forget(p.fresh, false);
        p.renamed = true;
    }
    for (std::size_t k = 0; k < pending.size(); k++) {
        bool synced = false;
        for (std::size_t j = 0; j < k && !synced; j++)
            synced = pending[j].renamed && pending[j].folder == pending[k].folder;
        if (pending[k].renamed && !synced)
            sync_folder(pending[k].folder);
    }
    for (Pending& p : pending)
        forget(p.kept, true);
    return 0;
}

OutputFailure write_outputs(const std::vector<NewOutput>& outputs)
{
    remove_names_on_signals();
    std::vector<Pending> pending(outputs.size());
    OutputFailure failure;
    const auto each = [&](int (*step)(const NewOutput&, Pending&)) {
        for (std::size_t k = 0; failure.error == 0 && k < outputs.size(); k++)
            if ((failure.error = step(outputs[k], pending[k])) != 0)
                failure.failed = k;
    };
    // The new files are written and closed one at a time, so that the run needs one descriptor
    // for them; an output written in place takes its bytes once every new file is whole; the old
    // files are kept under second names, and then the new files take their places.
    each(open_output);
    each([](const NewOutput& output, Pending& p) {
        std::FILE* out = std::exchange(p.in_place, nullptr);
        return out != nullptr ? write_output(out, output, false) : 0;
    });
    each(keep_old_file);
    if (failure.error == 0)
        failure.error = put_all_in_place(pending, failure.failed);
    if (failure.error != 0 && pending[failure.failed].folder_refused) {
        failure.folder = pending[failure.failed].folder.string();
        if (failure.folder.back() != '/')
            failure.folder += '/';
    }
    for (Pending& p : pending) {
        if (p.in_place != nullptr)
            std::fclose(p.in_place);
        forget(p.fresh, true);
        forget(p.kept, true);
    }
    return failure;
}

int report_output_failure(const std::vector<NewOutput>& outputs, const OutputFailure& failure)
{
    const std::string reason = std::strerror(failure.error);
    if (!failure.folder.empty())
        return report_failure(failure.folder.c_str(), "cannot create a file in this folder: " + reason);
    return report_failure(outputs[failure.failed].path, reason);
}
