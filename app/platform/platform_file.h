// Reading the platform client's small files (configurations, signatures, the accepted copy, the
// discovery cache) with a size cap, so an oversized file is never read whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace orbelle {

// The file's UTF-8 text. A file longer than `maxBytes` throws FormatException(`tooLarge`), text
// that is not UTF-8 FormatException("Invalid UTF-8 text"); file-system errors throw
// std::filesystem::filesystem_error.
std::string readPlatformFile(const std::filesystem::path& path, std::size_t maxBytes, const char* tooLarge);

} // namespace orbelle
