/*
 * Shows icons that come from inline data or a URL, with a caller-made fallback when there is no
 * picture. The loader reads each file the cache stream yields, stores the bytes in a map shared by
 * URL, then passes them on; precaching drains the same loader, so later widgets start with a
 * picture. The URL widget shows held bytes at once, follows the stream, and rebuilds its single
 * child when the bytes change. Rasters are decoded through one small in-process cache, while SVG
 * data is parsed by each widget that shows it.
 */
#include "app/widgets/target_icon.h"

#include "app/common/app_path_file_stream.h"
#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/icon_caches.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/widgets/icon_file_cache.h"
#include "app/widgets/simple_view.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <deque>
#include <numbers>
#include <set>
#include <stdexcept>

namespace orbelle {

namespace {

// A file that cannot be opened throws, which ends the loader's stream and reaches whoever awaits
// it.
QByteArray readWhole(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    return file.readAll();
}

// Compares buffer address and size, not content, so it costs the same for large pictures. Equal
// bytes in two separate buffers count as different; two empty optionals count as the same.
bool sameObject(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b) {
    if (!a || !b) return !a && !b;
    return a->constData() == b->constData() && a->size() == b->size();
}

QImage decodeRaster(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is read before decoding so a large picture is scaled while it is read: 960 x 480
    // becomes 96 x 48. Smaller pictures keep their size, and a format that reports no size is
    // decoded in full.
    const QSize natural = reader.size();
    const QSize box(96, 192);
    if (natural.isValid() && (natural.width() > box.width() || natural.height() > box.height()))
        reader.setScaledSize(natural.scaled(box, Qt::KeepAspectRatio));
    return reader.read();
}

// Decoded pictures by the identity of their bytes; each entry holds its bytes, so the address
// cannot be reused by other bytes while the entry lives.
struct DecodedImages {
    static constexpr std::size_t limit = 64;
    std::deque<std::pair<QByteArray, QImage>> entries;

    // The deque runs from least to most recently used: a hit moves to the back, and the 65th entry
    // pushes out the front one. A failed decode is kept as a null image, so the same bytes are not
    // tried again while it stays.
    QImage get(const QByteArray& bytes) {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->first.constData() == bytes.constData() && it->first.size() == bytes.size()) {
                // Copied first, because erasing destroys the element the iterator points to.
                auto entry = *it;
                entries.erase(it);
                entries.push_back(entry);
                return entry.second;
            }
        QImage image = decodeRaster(bytes);
        entries.emplace_back(bytes, image);
        if (entries.size() > limit) entries.pop_front();
        return image;
    }
};

DecodedImages& decodedImages() {
    static DecodedImages images;
    return images;
}

void placeIn(QWidget* owner, QWidget* child) {
    // The cast holds only while an owner's layout is made here. Reusing it lets a rebuilt child
    // join while the old one still awaits deletion.
    auto* layout = static_cast<QVBoxLayout*>(owner->layout());
    if (!layout) {
        layout = new QVBoxLayout(owner);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(child, 0, Qt::AlignCenter);
}

// Walking the stream to its end is what fills the byte store; the body only warms the raster
// cache. The URL is taken by value because the coroutine outlives the caller's string.
QCoro::Task<void> precacheOne(std::string url) {
    auto stream = loadRemoteIcon(url);
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it)
        if (!isSvgIcon(*it, url)) iconImage(*it);
}

// Turns a failure into a log line, so one bad icon does not stop the loop that awaits the others.
QCoro::Task<void> precacheLogged(std::string url) {
    auto outcome = co_await settled(precacheOne(url));
    if (outcome.error)
        commonPrint().log("Failed to precache icon " + url + ": " + compactError(outcome.error),
                          LogLevel::info);
}

} // namespace

vessa::GlyphPtr targetIconBagGlyph() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<vessa::GlyphPolyline>(
             vessa::GlyphRole::body,
             std::vector<vessa::GlyphVertex>{{5, 8.4, 2.2}, {19, 8.4, 2.2}, {19, 20.5, 2.4}, {5, 20.5, 2.4}},
             true),
         std::make_shared<vessa::GlyphArc>(vessa::GlyphRole::detail, 12, 8.4, 4.1, std::numbers::pi,
                                           std::numbers::pi)});
    return glyph;
}

QWidget* targetIconFallback(QWidget* parent) {
    return new SimpleIcon(targetIconBagGlyph(), false, std::nullopt, parent);
}

QCoro::AsyncGenerator<QByteArray> loadRemoteIcon(std::string url) {
    auto files = getFileStreamV2(iconFileCache(), url);
    for (auto it = co_await files.begin(); it != files.end(); co_await ++it) {
        QByteArray bytes = readWhole((*it).path);
        // The held object, when equal, keeps observers quiet and the decoded picture cached.
        if (std::optional<QByteArray> held = remoteIcons().read(url); held && *held == bytes) bytes = *held;
        remoteIcons().write(url, bytes);
        co_yield bytes;
    }
}

QImage iconImage(const QByteArray& bytes) {
    return decodedImages().get(bytes);
}

// Tasks start when created, so the downloads overlap and the second loop only waits for them.
// Inline icons and URLs already held are skipped, and a URL listed twice is loaded once.
QCoro::Task<void> precacheTargetIcons(std::vector<std::string> texts) {
    std::set<std::string> seen;
    std::vector<SharedFuture<void>> running;
    for (const std::string& text : texts) {
        if (text.empty() || text.find("base64,") != std::string::npos || remoteIcons().contains(text))
            continue;
        if (!seen.insert(text).second) continue;
        running.push_back(share(precacheLogged(text)));
    }
    for (SharedFuture<void>& task : running)
        co_await task;
}

BytesImage::BytesImage(QByteArray bytes, bool isSvg, IconFallback fallback, std::function<void()> onError,
                       QWidget* parent)
    : QWidget(parent), bytes_(std::move(bytes)), isSvg_(isSvg) {
    bool ok = false;
    if (isSvg_) {
        svg_ = std::make_unique<QSvgRenderer>(bytes_);
        svg_->setAspectRatioMode(Qt::KeepAspectRatio);
        ok = svg_->isValid();
    } else {
        image_ = iconImage(bytes_);
        ok = !image_.isNull();
    }
    // Decoding is settled here, once: after a failure onError runs before the fallback is made,
    // and painting is left to that child.
    if (ok) return;
    svg_.reset();
    if (onError) onError();
    fallbackWidget_ = fallback(this);
    placeIn(this, fallbackWidget_);
}

BytesImage::~BytesImage() = default;

void BytesImage::paintEvent(QPaintEvent*) {
    if (fallbackWidget_) return;
    QPainter painter(this);
    const QSizeF natural = svg_ ? QSizeF(svg_->defaultSize()) : QSizeF(image_.size());
    // An empty size has no ratio to scale by. Otherwise the picture is fitted and centred,
    // enlarged if need be: 96 x 48 in a 24 x 24 widget is drawn 24 x 12, 6 from the top.
    if (natural.isEmpty()) return;
    const QSizeF fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    if (svg_) {
        svg_->render(&painter, target);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

ImageCacheWidget::ImageCacheWidget(std::string url, IconFallback fallback, int iconSize, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), fallback_(std::move(fallback)), iconSize_(iconSize) {
    // Bytes already held are read before the first build, so a known icon appears without a
    // loading gap.
    bytes_ = remoteIcons().read(url_);
    build();
    subscribe();
}

ImageCacheWidget::~ImageCacheWidget() {
    ++*generation_; // ends the running stream at its next step
}

void ImageCacheWidget::setUrl(std::string url) {
    if (url == url_) return;
    url_ = std::move(url);
    failed_ = false;
    std::optional<QByteArray> held = remoteIcons().read(url_);
    // setBytes would return early here, for instance when neither URL has bytes, and leave the old
    // URL's fallback on show.
    if (sameObject(held, bytes_)) {
        build(); // the failed flag may have changed what shows
    } else {
        setBytes(std::move(held));
    }
    subscribe();
}

ImageCacheWidget::Shows ImageCacheWidget::shows() const {
    if (!bytes_) return failed_ || url_.empty() ? Shows::fallback : Shows::loading;
    return image_ && image_->showsFallback() ? Shows::fallback : Shows::picture;
}

void ImageCacheWidget::subscribe() {
    // Raising the number retires the earlier stream: if it held 3 and the count is now 4, it stops
    // at its next check. This happens even for an empty URL, which starts nothing new.
    const int mine = ++*generation_;
    subscribed_ = false;
    if (url_.empty()) return;
    subscribed_ = true;
    const std::string url = url_;
    detachFor(TaskGuard::process().reportingTo([url](const std::exception_ptr& error) {
        commonPrint().log("Failed to read icon " + url + ": " + compactError(error), LogLevel::info);
    }),
              follow(QPointer<ImageCacheWidget>(this), url, generation_, mine));
}

// Static, with its own copies and a shared counter, so it can outlive the widget. After each wait
// it checks both the pointer and the number before touching the widget; a retired stream may still
// have stored its bytes for others.
QCoro::Task<void> ImageCacheWidget::follow(QPointer<ImageCacheWidget> self, std::string url,
                                           std::shared_ptr<int> generation, int mine) {
    auto stream = loadRemoteIcon(url);
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
        if (!self || *generation != mine) co_return;
        self->setBytes(*it);
    }
    if (!self || *generation != mine) co_return;
    self->subscribed_ = false;
    // A stream that ends without bytes turns the loading state into the fallback; bytes already
    // held stay on show.
    if (!self->bytes_) {
        self->failed_ = true;
        self->build();
    }
}

void ImageCacheWidget::setBytes(std::optional<QByteArray> bytes) {
    if (sameObject(bytes, bytes_)) return;
    bytes_ = std::move(bytes);
    build();
}

void ImageCacheWidget::build() {
    ++builds_;
    if (content_) {
        // Hidden at once so it gives up its place in the layout, since deletion waits for the
        // event loop.
        content_->hide();
        content_->deleteLater();
    }
    image_ = nullptr;
    if (!bytes_ && (failed_ || url_.empty())) {
        content_ = fallback_(this);
    } else if (!bytes_) {
        content_ = new QWidget(this);
        content_->setFixedSize(iconSize_, iconSize_);
    } else {
        const std::string url = url_;
        // Bytes that do not decode are dropped from the shared store, so another widget for this
        // URL does not start from them. bytes_ stays set here, which is why shows() also asks the
        // image whether it fell back.
        image_ = new BytesImage(
            *bytes_, isSvgIcon(*bytes_, url_), fallback_, [url] { remoteIcons().remove(url); }, this);
        content_ = image_;
    }
    placeIn(this, content_);
    content_->show();
}

CommonTargetIcon::CommonTargetIcon(const std::string& target, IconFallback fallback, QWidget* parent)
    : QWidget(parent) {
    if (target.empty()) {
        content_ = fallback(this);
    } else if (std::optional<QByteArray> inlineBytes = decodeIcon(target)) {
        content_ = new BytesImage(*inlineBytes, isSvgIcon(*inlineBytes, target), fallback, {}, this);
    } else {
        content_ = new ImageCacheWidget(target, fallback, 24, this);
    }
    placeIn(this, content_);
}

} // namespace orbelle
