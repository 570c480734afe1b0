// The program's socket files in its private runtime folder: the core's "TervaneSocket_<n>.sock" and
// the hand-over "instance-<hash>.sock". Each process removes its own when it ends (registered with
// removeAtExit, done by exitProcess), and a start removes the ones no process listens on any more,
// which a killed process leaves behind.
#pragma once

#include <string>
#include <vector>

namespace orbelle {

// Whether a process accepts connections on the socket at `path`: asked by connecting, since the
// kernel's table names a socket by the path it was bound at, which a server that moves its socket
// into place does not keep. Only a refusal counts as nobody.
bool someoneListensOn(const std::string& path);

// Removes the program's socket files in `dir` that nobody listens on; answers what it removed.
// Only sockets are removed (never a regular file or a link of that name).
std::vector<std::string> removeStaleSocketFiles(const std::string& dir);

// `path` is removed when the process ends through exitProcess (or removeFilesAtExit).
void removeAtExit(const std::string& path);
void removeFilesAtExit();

} // namespace orbelle
