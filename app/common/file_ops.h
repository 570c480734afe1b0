// File writes, copies and deletes that tolerate missing parents and missing targets, and the atomic
// write that keeps readers from ever seeing a half-written file. Files these create get mode 0600
// (they hold settings, profiles and the core configuration); new directories get 0700.
// Errors are std::filesystem::filesystem_error.
#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <filesystem>
#include <functional>
#include <string>

namespace orbelle {

// Moves `from` over `to`; throws on failure. Replaceable so the retry rule can be exercised.
using RenameFunction =
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;

// Writes through "<target>.<pid>.tmp" in the target's directory, flushed to disk, then renamed over
// the target. A rename that fails with a file-system error is tried again after 50 ms, at most 10
// attempts in all. On any failure the temporary file is removed and the target keeps its content.
QCoro::Task<void> writeAsStringAtomically(std::filesystem::path target, std::string text,
                                          RenameFunction rename = {});

// The temporary file an atomic write of `target` goes through.
std::filesystem::path atomicTempPath(const std::filesystem::path& target);

// Removes what a killed run left of atomic writes of `target`: "<target>.<pid>.tmp" files of
// processes that no longer run (a running one may be in the middle of its write). Never throws.
void removeStaleAtomicTempFiles(const std::filesystem::path& target);

// Creates the file (and its missing parents) when absent, then replaces its content.
QCoro::Task<std::filesystem::path> safeWriteAsString(std::filesystem::path file, std::string text);
QCoro::Task<std::filesystem::path> safeWriteAsBytes(std::filesystem::path file, QByteArray bytes);

// A missing source is created empty (with its parents) and nothing is copied; otherwise the target
// (and its parents) is created when missing and the source copied over it. Gives the target.
QCoro::Task<std::filesystem::path> safeCopy(std::filesystem::path source, std::filesystem::path target);

// Deletes the entry when it exists; a directory needs `recursive` unless it is empty.
QCoro::Task<void> safeDelete(std::filesystem::path entry, bool recursive = false);
// Deletes whatever lies at the path: a directory with its whole tree, else the file.
QCoro::Task<void> safeDeletePath(std::filesystem::path path);

// Whether the file starts with the header line of the ASCII-armoured age format.
QCoro::Task<bool> isAgeEncrypted(std::filesystem::path file);

// Creates the directory and its missing parents with mode 0700.
void createPrivateDirectories(const std::filesystem::path& dir);

} // namespace orbelle
