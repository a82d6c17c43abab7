// Root writes through every file mode and into every folder: a window test
// program whose cases save over a file marked read-only, or into a folder
// that only an administrator may change, runs as the unprivileged user from
// its start when it is started as root, before its Qt application is made.
#pragma once

#include "tests/support/test_files.h"

// Becomes the unprivileged user where the program runs as root, and ends the
// program where it cannot. The program then has a home of its own, for the
// object's lifetime, and no runtime folder of another user's.
class UnprivilegedUser {
  public:
    UnprivilegedUser();
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

  private:
    // Made after the user has changed: the user's own.
    struct Become {
        Become();
    } become_;
    TestFolder home_;
};
