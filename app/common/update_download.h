// Where a download of an application update stands: running, or the verified package on disk;
// each for the release tag it belongs to.
#pragma once

#include <string>
#include <variant>

namespace orbelle {

struct UpdateDownloading {
    std::string tag;
    bool operator==(const UpdateDownloading&) const = default;
};

struct UpdateReady {
    std::string tag;
    bool operator==(const UpdateReady&) const = default;
};

using UpdateDownload = std::variant<UpdateDownloading, UpdateReady>;

} // namespace orbelle
