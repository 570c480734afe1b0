// Where the core's socket lives: "TervaneSocket_<n>.sock" in a directory only this user can enter
// ($XDG_RUNTIME_DIR/orbelle, or /tmp/orbelle-<uid> when that is unset), n in 0..9999 from a secure
// random source, drawn once per process. The path is the core's only command-line argument.
#pragma once

#include <string>

namespace orbelle {

// This user's private runtime directory ($XDG_RUNTIME_DIR/orbelle, else /tmp/orbelle-<uid>), created
// or checked on every call. Throws std::runtime_error as unixSocketPath does.
std::string privateRuntimeDir();

// The process-wide socket path; creates or checks the private directory on first use. Throws
// std::runtime_error when no private directory can be had (one owned by another user, a symlink).
const std::string& unixSocketPath();

// The private directory `dir` for the given user: created with mode 0700 when missing; an
// existing one must be a real directory owned by `uid`, and is narrowed to 0700.
std::string ensurePrivateSocketDir(const std::string& dir, unsigned uid);

// "<dir>/TervaneSocket_<n>.sock" with n drawn from the secure random source.
std::string drawSocketPath(const std::string& dir);

} // namespace orbelle
