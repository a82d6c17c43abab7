// What the tests need of Windows alone: the system's sentences, attributes,
// and access that a folder or file denies, the Windows way.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace testing_support {

std::wstring Wide(std::string_view utf8);

// The system's sentence for `error`, less its trailing white space and full
// stop, as the program's errors end in it; in the system's language, or in
// `language`.
std::string SystemSentence(DWORD error, LANGID language = 0);

DWORD AttributesOf(const std::string& path);
void SetAttributes(const std::string& path, DWORD attributes);

// Denies everyone `rights` on a file or folder through its access control
// list, until Lift() or the end of this object.
class DeniedAccess {
  public:
    DeniedAccess(const std::string& path, DWORD rights);
    ~DeniedAccess();
    DeniedAccess(const DeniedAccess&) = delete;
    DeniedAccess& operator=(const DeniedAccess&) = delete;

    void Lift();

  private:
    std::wstring path_;
    std::vector<unsigned char> previous_;  // the security descriptor before
    bool lifted_ = false;
};

// The owner, the group and the access list of a file or folder in the
// system's text form (SDDL), the list's flags included: "P" for a list that
// takes no entries from its folder.
std::string SecurityOf(const std::string& path);

enum class Inheritance { kKept, kBlocked };

// Adds an entry to the access list of a file that allows `who` `rights`;
// kBlocked also stops the list from taking entries from its folder.
void GrantAccess(const std::string& path, WELL_KNOWN_SID_TYPE who, DWORD rights,
                 Inheritance inheritance);

// Sets the time a file was last written to `seconds` before now.
void SetWriteTimeAgo(const std::string& path, int seconds);

// Rights that, denied, keep a folder from taking new files.
inline constexpr DWORD kAddEntries = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;

// Whether this process runs under Wine rather than Windows.
bool RunningUnderWine();

// Whether file permissions stop this process. Under Wine they do not when
// Wine runs as root, which cmake/wine-run.sh avoids.
bool PermissionsApply();

// A path just long enough for Windows to refuse, with a folder in `folder`
// for each part: the folder that holds it, its last part left to the caller
// ("\system.cfg"). Files are made in it through the "\\?\" form.
std::string LongFolder(const TempFolder& folder);

}  // namespace testing_support
