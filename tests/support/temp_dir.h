// A private temporary directory removed with the fixture.
#pragma once

#include <QTemporaryDir>
#include <filesystem>
#include <string>

namespace orbelle::test {

class TempDir {
public:
    // QTemporaryDir replaces the six X's with random characters, so tests running side by side get
    // separate directories.
    TempDir() : dir_(QDir::tempPath() + "/orbelle-test-XXXXXX") {}
    std::filesystem::path path() const { return std::filesystem::path(dir_.path().toStdString()); }
    std::filesystem::path file(const std::string& name) const { return path() / name; }
    QString qpath() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Gives an empty string for a file that cannot be opened.
std::string readFile(const std::filesystem::path& p);
// Creates missing parent directories and replaces existing content.
void writeFile(const std::filesystem::path& p, const std::string& content);

} // namespace orbelle::test
