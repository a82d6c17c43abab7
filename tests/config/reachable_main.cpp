// The entry of test programs whose cases run as an unprivileged user. That user
// may not reach the build folder (a clone under root's home, say), so as root
// the program first re-runs itself from a copy in a folder anyone can enter,
// with the move helper beside it as in an installation.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kCopyVariable = "SYSCFG_TEST_COPY";

std::string OwnPath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void RerunFromReachableCopy(char** argv) {
    namespace fs = std::filesystem;
    const fs::path self = OwnPath();
    std::string folder = "/tmp/syscfg-bin-XXXXXX";
    if (self.empty() || !::mkdtemp(folder.data()) || ::chmod(folder.c_str(), 0755) != 0) return;
    const fs::path copy = fs::path(folder) / self.filename();
    fs::copy_file(self, copy);
    const fs::path helper = self.parent_path() / "syscfg-move-helper";
    if (fs::exists(helper)) fs::copy_file(helper, fs::path(folder) / helper.filename());
    ::setenv(kCopyVariable, folder.c_str(), 1);
    ::execv(copy.c_str(), argv);
}

}  // namespace

int main(int argc, char** argv) {
    const char* copyFolder = std::getenv(kCopyVariable);
    if (::geteuid() == 0 && !copyFolder) RerunFromReachableCopy(argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (copyFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(copyFolder, ignored);
    }
    return result;
}
