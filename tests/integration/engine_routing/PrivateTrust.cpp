/*
 * Gives the calling process a mount namespace of its own and bind-mounts a bundle over the
 * system's trust file there. It asks for a plain mount namespace first and falls back to a user
 * namespace that maps only the caller's own ids. The thread count is checked before anything
 * changes, and the result is read back through the mounted path, so success means the bundle is
 * really visible there.
 */
#include "integration/engine_routing/PrivateTrust.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace enginetest {

const char* const kSystemTrustFile = "/etc/ssl/certs/ca-certificates.crt";

namespace {

// An unreadable task folder gives 0, which the caller's test for exactly 1 also turns down.
int Threads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Without root: a user namespace of our own, in which we keep our ids and may mount.
bool EnterUserNamespace(std::string& reason) {
    // Read before unshare: inside a new user namespace with no maps yet, both calls return the
    // overflow id.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        reason = std::string("no mount namespace (as root: not permitted; in a user namespace: ") + std::strerror(errno) + ")";
        return false;
    }
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so this order matters.
    // For uid 1000 the map reads "1000 1000 1".
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        reason = std::string("the user namespace's id maps cannot be written: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string Contents(const std::string& path) {
    gchar* text = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &text, &size, nullptr)) return {};
    std::string s(text, size);
    g_free(text);
    return s;
}

bool TrustOnlyInPrivateMounts(const std::string& bundle, std::string& reason) {
    if (const int n = Threads(); n != 1) {
        reason = "the process already runs " + std::to_string(n) + " threads";
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0 && (errno != EPERM || !EnterUserNamespace(reason))) {
        if (reason.empty()) reason = std::string("no mount namespace: ") + std::strerror(errno);
        return false;
    }
    // Nothing mounted here may reach the namespace we came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        reason = std::string("the mounts cannot be made private: ") + std::strerror(errno);
        return false;
    }
    if (mount(bundle.c_str(), kSystemTrustFile, nullptr, MS_BIND, nullptr) != 0) {
        reason = std::string("cannot mount over ") + kSystemTrustFile + ": " + std::strerror(errno);
        return false;
    }
    // An empty text is refused first, because Contents also returns one for a file it cannot read,
    // and two failures would compare equal.
    const std::string want = Contents(bundle);
    if (want.empty() || Contents(kSystemTrustFile) != want) {
        reason = std::string(kSystemTrustFile) + " does not show the bundle";
        return false;
    }
    return true;
}

}  // namespace enginetest
