// The in-memory side of icons given as text (a URL or inline "base64," data): two bounded byte
// caches and the sniffing that tells SVG from raster bytes.
//
//   if (auto bytes = decodeIcon(text)) show(*bytes, isSvgIcon(*bytes, text));
#pragma once

#include <QByteArray>

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orbelle {

// A map from text to bytes (or none) bounded by the sum of the byte lengths, least recently used
// first.
class IconBytesCache {
public:
    static constexpr qsizetype maxBytes = 16 * 1024 * 1024;

    // The value under the key (none when absent or stored as none); moves it to the recent end.
    std::optional<QByteArray> read(const std::string& key);
    // A value above maxBytes is not kept: the key ends up absent.
    void write(const std::string& key, std::optional<QByteArray> value);
    void remove(const std::string& key);
    // Looks at the keys only; the order stays as it is.
    bool contains(const std::string& key) const { return index_.count(key) != 0; }
    qsizetype totalBytes() const { return total_; }
    // Least recently used first.
    std::vector<std::string> keys() const;

private:
    using Entry = std::pair<std::string, std::optional<QByteArray>>;
    std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    qsizetype total_ = 0;
};

// Downloaded picture bytes by URL, for the whole process.
IconBytesCache& remoteIcons();
// Decoded inline payloads by the whole icon text, for the whole process.
IconBytesCache& decodedIcons();

// Whether the text names SVG, or else the first 1024 bytes look like SVG markup.
bool isSvgIcon(const QByteArray& bytes, std::string_view text);

// The inline payload of a text holding "base64,", decoded once per text (a bad payload is kept as
// none, so it is not decoded again); none for any other text.
std::optional<QByteArray> decodeIcon(const std::string& text);

} // namespace orbelle
