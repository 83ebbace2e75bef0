#pragma once

#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

// While one exists, the calling thread's file accesses are checked as the unprivileged user
// `nobody`'s: a file without read permission cannot be read, a folder without write
// permission takes no new file. Run as root (as CI runs the tests), the process may read and
// write anything; changing only the thread's file-system user drops exactly those privileges,
// for that thread alone, and hands them back afterwards. Only the file accesses themselves
// belong inside: files created while it exists could not be made in root's folders.
class ScopedUnprivilegedFiles
{
public:
    ScopedUnprivilegedFiles()
    {
        if (geteuid() != 0)
            return; // unprivileged already

        const auto* nobody = getpwnam ("nobody");
        const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
        const gid_t group = nobody != nullptr ? nobody->pw_gid : 65534;
        setfsgid (group);
        setfsuid (user);
        // setfsuid reports the previous user, never an error: asking for an invalid one
        // changes nothing and tells which user is in force.
        dropped = (uid_t) setfsuid ((uid_t) -1) == user;
        if (! dropped)
            restore();
    }

    ~ScopedUnprivilegedFiles()
    {
        if (dropped)
            restore();
    }

    // False when root's privileges could not be dropped (a process without the capability
    // to change its file-system user); a test then has nothing to show.
    bool holds() const noexcept { return dropped || geteuid() != 0; }

private:
    static void restore()
    {
        setfsuid (0);
        setfsgid (0);
    }

    bool dropped = false;

    ScopedUnprivilegedFiles (const ScopedUnprivilegedFiles&) = delete;
    ScopedUnprivilegedFiles& operator= (const ScopedUnprivilegedFiles&) = delete;
};
