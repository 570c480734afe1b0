// Icons given as text from outside (icon-set covers, payment methods): a URL of a picture, or an
// inline "base64," payload, either raster or SVG. Shown from the byte caches and the downloaded-file
// cache, with an empty square while loading and the fallback tile when nothing can be shown.
//
//   auto* icon = new CommonTargetIcon(method.icon, targetIconFallback, parent);
//   detachFor(TaskGuard::process(), precacheTargetIcons(covers));
#pragma once

#include "vessa_ui/controls/glyph.h"

#include <QByteArray>
#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSvgRenderer;

namespace orbelle {

// Makes the widget shown when a picture cannot be: a new one each time, under the parent.
using IconFallback = std::function<QWidget*(QWidget* parent)>;

// The bag glyph of the fallback tile.
vessa::GlyphPtr targetIconBagGlyph();
// The fallback every caller passes: the plain tile with the bag glyph.
QWidget* targetIconFallback(QWidget* parent);

// The bytes of each file the downloaded-file cache gives for the URL (the cached one, then a fresh
// one when stale or missing). Bytes equal to the ones held for the URL come back as the held object.
QCoro::AsyncGenerator<QByteArray> loadRemoteIcon(std::string url);

// Raster bytes decoded to fit 96 × 192 (never enlarged), kept by the identity of the bytes so that
// a picture whose bytes object is unchanged is not decoded again. Null when undecodable.
QImage iconImage(const QByteArray& bytes);

// Fetches and decodes ahead the pictures of the URLs not yet held; logs each failure.
QCoro::Task<void> precacheTargetIcons(std::vector<std::string> texts);

class BytesImage : public QWidget {
    Q_OBJECT
public:
    BytesImage(QByteArray bytes, bool isSvg, IconFallback fallback, std::function<void()> onError,
               QWidget* parent = nullptr);
    ~BytesImage() override;
    const QByteArray& bytes() const { return bytes_; }
    bool isSvg() const { return isSvg_; }
    bool showsFallback() const { return fallbackWidget_ != nullptr; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray bytes_;
    bool isSvg_ = false;
    std::unique_ptr<QSvgRenderer> svg_;
    QImage image_;
    QWidget* fallbackWidget_ = nullptr;
};

class ImageCacheWidget : public QWidget {
    Q_OBJECT
public:
    enum class Shows { loading, picture, fallback };

    ImageCacheWidget(std::string url, IconFallback fallback, int iconSize = 24, QWidget* parent = nullptr);
    ~ImageCacheWidget() override;
    void setUrl(std::string url);
    const std::string& url() const { return url_; }

    Shows shows() const;
    const std::optional<QByteArray>& bytes() const { return bytes_; }
    BytesImage* image() const { return image_; }
    // How many times the content was built (a rebuild replaces the shown widget).
    int builds() const { return builds_; }
    bool subscribed() const { return subscribed_; }

private:
    void subscribe();
    void setBytes(std::optional<QByteArray> bytes);
    void build();
    static QCoro::Task<void> follow(QPointer<ImageCacheWidget> self, std::string url,
                                    std::shared_ptr<int> generation, int mine);

    std::string url_;
    IconFallback fallback_;
    int iconSize_;
    std::optional<QByteArray> bytes_;
    bool failed_ = false;
    bool subscribed_ = false;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    QWidget* content_ = nullptr;
    BytesImage* image_ = nullptr;
    int builds_ = 0;
};

class CommonTargetIcon : public QWidget {
    Q_OBJECT
public:
    CommonTargetIcon(const std::string& target, IconFallback fallback, QWidget* parent = nullptr);
    // The fallback, a BytesImage of inline bytes, or an ImageCacheWidget.
    QWidget* content() const { return content_; }
    QSize sizeHint() const override { return {40, 40}; }

private:
    QWidget* content_ = nullptr;
};

} // namespace orbelle
