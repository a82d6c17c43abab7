// The names of the files that a save makes beside the configuration file, on
// every system, and the test that tells them from everybody else's files:
//
//   "." + file name + ".syscfg-tmp-" + suffix    while its content is written
//   "." + file name + ".syscfg-new-" + suffix    once that content is whole
//   "." + file name + ".syscfg-old-" + suffix    the file itself, moved aside
//                                                just before the whole one of
//                                                the same suffix takes its name
//   ".syscfg-probe-" + suffix                    to find out if files can be made
//
// The suffix is six letters or digits made from random bytes that each
// system's file draws its own way. A load or a save removes leftovers by these
// names and by no others, so a user's file that only looks like one stays.
//
// Names are the system's own strings: UTF-8 in std::string on POSIX, UTF-16 in
// std::u16string on Windows. Both are instantiated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace own_files {

inline constexpr std::size_t kSuffixLength = 6;
using RandomBytes = std::array<unsigned char, kSuffixLength>;

// What a name in the folder of the file is to a save of that file.
enum class Kind { kNone, kTemporary, kWhole, kOld, kProbe };

template <typename Name>
Name TempPrefix(const Name& fileName);
template <typename Name>
Name WholePrefix(const Name& fileName);
template <typename Name>
Name OldPrefix(const Name& fileName);
template <typename Name>
Name ProbePrefix();

// The letters and digits that `random` stands for.
template <typename Name>
Name Suffix(const RandomBytes& random);

// Only a name made of a prefix for `fileName` and a whole suffix is ours.
template <typename Name>
Kind KindOfName(const Name& entry, const Name& fileName);

}  // namespace own_files
