/*
 * Changes a root process to a fixed unprivileged group and user, exiting with status 3 if any step
 * fails, then gives it its own HOME and no XDG_RUNTIME_DIR.
 */
#include "unprivileged_user.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uid_t kUnprivilegedId = 65534;

}  // namespace

UnprivilegedUser::Become::Become() {
    if (::geteuid() != 0) return;
    // The supplementary groups and the group are dropped before the user, because a process that
    // is no longer root cannot change them.
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
        ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0) {
        std::fprintf(stderr, "cannot become uid %u: %s\n", kUnprivilegedId, std::strerror(errno));
        std::exit(3);
    }
}

UnprivilegedUser::UnprivilegedUser() {
    ::setenv("HOME", home_.path().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
}
