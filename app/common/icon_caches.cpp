/*
 * Keeps icon bytes in least-recently-used caches and recognises SVG markup. The list holds the
 * entries from oldest to newest use, the index maps each key to its list node, and total_ is the
 * sum of the stored lengths; write and remove must change all three together. decodeIcon goes
 * through one such cache to avoid repeated base64 work.
 */
#include "app/common/icon_caches.h"

#include "app/common/string_utils.h"

#include <QString>

namespace orbelle {

std::optional<QByteArray> IconBytesCache::read(const std::string& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    // splice relinks the node without invalidating its iterator, so the index needs no update.
    entries_.splice(entries_.end(), entries_, it->second);
    return it->second->second;
}

void IconBytesCache::write(const std::string& key, std::optional<QByteArray> value) {
    // Takes the old value's size out of total_ first; an oversized new value then leaves the key
    // absent.
    remove(key);
    const qsizetype size = value ? value->size() : 0;
    if (size > maxBytes) return;
    entries_.emplace_back(key, std::move(value));
    index_[key] = std::prev(entries_.end());
    total_ += size;
    // The new entry sits last and fits alone, so it survives: 10 MiB held plus 8 MiB new makes 18,
    // and dropping the first leaves 8.
    while (total_ > maxBytes && !entries_.empty())
        remove(entries_.front().first);
}

void IconBytesCache::remove(const std::string& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return;
    if (it->second->second) total_ -= it->second->second->size();
    // `key` may refer into this very node when write evicts the front entry, so it must not be
    // read from here on.
    entries_.erase(it->second);
    index_.erase(it);
}

std::vector<std::string> IconBytesCache::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_)
        out.push_back(entry.first);
    return out;
}

IconBytesCache& remoteIcons() {
    static IconBytesCache cache;
    return cache;
}

IconBytesCache& decodedIcons() {
    static IconBytesCache cache;
    return cache;
}

bool isSvgIcon(const QByteArray& bytes, std::string_view text) {
    if (isSvg(text)) return true;
    // Malformed sequences become replacement characters rather than failing the whole sniff.
    QString head = QString::fromUtf8(bytes.left(1024));
    const qsizetype bom = head.indexOf(QChar(0xFEFF));
    if (bom >= 0) head.remove(bom, 1);
    qsizetype start = 0;
    while (start < head.size() && head.at(start).isSpace())
        ++start;
    const QStringView rest = QStringView(head).mid(start);
    if (rest.startsWith(u"<svg")) return true;
    // An XML declaration or comment can open other documents too, so the tag itself must also
    // appear within the head.
    if (rest.startsWith(u"<?xml") || rest.startsWith(u"<!--")) return rest.contains(u"<svg");
    return false;
}

std::optional<QByteArray> decodeIcon(const std::string& text) {
    if (text.find("base64,") == std::string::npos) return std::nullopt;
    IconBytesCache& cache = decodedIcons();
    // contains is asked first because read answers none both for an absent key and for a payload
    // that failed to decode.
    if (cache.contains(text)) return cache.read(text);
    std::optional<QByteArray> bytes;
    if (auto decoded = getBase64(text)) bytes = QByteArray::fromStdString(*decoded);
    cache.write(text, bytes);
    // Hand out the stored object, so every widget of this text shares one buffer.
    return cache.contains(text) ? cache.read(text) : bytes;
}

} // namespace orbelle
