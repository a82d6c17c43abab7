/*
 * Writes and reads whole test files in binary mode and turns paths into UTF-8 text. The default
 * constructor hands the system temporary directory to the constructor that takes a parent folder.
 */
#include "test_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

TestFolder::TestFolder() : TestFolder(std::filesystem::temp_directory_path()) {}

std::filesystem::path TestFolder::Write(const std::filesystem::path& name,
                                        std::string_view bytes) const {
    const std::filesystem::path path = Path(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The file is truncated on opening, so an old longer file leaves no tail behind; a failed
    // write or flush throws rather than leaving a short file.
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush())
        throw std::runtime_error("cannot write the test file " + PathText(path));
    return path;
}

std::string TestFolder::Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string PathText(const std::filesystem::path& path) {
    // u8string yields char8_t; copying it unit by unit into a plain std::string keeps the same
    // bytes with no conversion.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
