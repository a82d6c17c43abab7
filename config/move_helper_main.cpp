// syscfg-move-helper -- SOURCE DESTINATION
//
// Run by the editor through pkexec when the configuration file's folder needs
// administrator rights. Replaces DESTINATION with SOURCE's content, keeping the
// destination's owner and mode and never leaving it half written, then removes
// SOURCE. Exit 0 on success.
//
// pkexec runs it in a working folder of its own, so a relative path would name
// some other file: only absolute paths are taken.
#include <cstring>
#include <iostream>

#include "config/config_file.h"
#include "config/platform.h"

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "--") != 0 || argv[2][0] != '/' || argv[3][0] != '/') {
        std::cerr << "usage: syscfg-move-helper -- /ABSOLUTE/SOURCE /ABSOLUTE/DESTINATION\n";
        return 2;
    }
    const std::u16string source = FromUtf8(argv[2]);
    const std::u16string destination = FromUtf8(argv[3]);
    try {
        platform::ReplaceFileContent(destination,
                                     platform::ReadWholeFile(source, kMaxConfigFileSize));
    } catch (const FileError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    platform::RemoveFile(source);
    return 0;
}
