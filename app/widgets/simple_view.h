// The simple screens' shared vocabulary: eleven text roles, the page frame that decides when a page
// is wide, the 40 px icon tile (with a country flag), the status pill, the filled action button and
// the segmented selector; and three helpers of the line rows and account cards: the colour of a
// delay, the text of an update time and the selection of a line in a group; and the scrolling
// page body the settings-like pages share.
#pragma once

#include "app/common/date_time.h"
#include "app/enum/enum.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/theme/text_style.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vessa {
class AnimationController;
class ScrollView;
class GlyphIcon;
class PressSurface;
class Text;
struct ColorScheme;
} // namespace vessa

namespace orbelle {

class AppLocalizations;
class ProviderContainer;

enum class SimpleTextStyle {
    badge,
    caption,
    body,
    emptyTitle,
    account,
    plan,
    title,
    speed,
    price,
    value,
    pageTitle
};

struct SimpleTextMetrics {
    double size;
    double lineHeight;
};
SimpleTextMetrics metricsOf(SimpleTextStyle role);
// The role's style: 600 when strong unless a weight is given, in onSurfaceVariant when muted.
vessa::TextStyle simpleTextStyle(SimpleTextStyle role, const QWidget* context, bool muted = false,
                                 bool strong = false, std::optional<int> weight = std::nullopt);

// A kit text of outside or catalogue text (plain, never markup) in the role's style.
vessa::Text* simpleText(const std::string& text, SimpleTextStyle role, const QWidget* context,
                        bool muted = false, bool strong = false);

// Wide pages: at least 780 logical pixels of width once the text scale is taken out.
bool isSimplePageWide(double maxWidth, double textScale);
// The text scale of the context's media query.
double simpleTextScale(const QWidget* context);

// Places its content at the top centre, at most 1064 wide; `onLayout` hears the width and height the
// content may take before each layout (the page's own geometry decisions live there).
class SimplePageFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 1064;
    explicit SimplePageFrame(QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    std::function<void(QSizeF constraints)> onLayout;
    static bool isWide(const QWidget* context, double maxWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_ = nullptr;
};

// The scrolling body of a simple page. A plain body is one column of the blocks (14 apart) at most
// 560 wide at the top centre, 18 from the sides, under the bar and above the bottom inset (+6 and
// +32). A platform body pads 32 at the sides when wide (16 otherwise), takes the wide blocks on a
// wide page when it has them, and there, with more than one block, sets the first block beside a
// column of the others in two equal halves, 24 apart.
class SimplePageBody : public QWidget {
    Q_OBJECT
public:
    explicit SimplePageBody(std::vector<QWidget*> children, bool platformOnly = false,
                            std::optional<std::vector<QWidget*>> wideChildren = std::nullopt,
                            QWidget* parent = nullptr);
    ~SimplePageBody() override;

    // New blocks; the previous ones are deleted.
    void setChildren(std::vector<QWidget*> children,
                     std::optional<std::vector<QWidget*>> wideChildren = std::nullopt);
    bool platformOnly() const { return platformOnly_; }
    // Whether the page is laid out wide now (platform bodies only).
    bool isWide() const;
    // The blocks the body shows at its current width.
    const std::vector<QWidget*>& shownChildren() const;
    vessa::ScrollView* scrollView() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SimplePageBodyColumn;
    bool platformOnly_;
    std::vector<QWidget*> children_;
    std::optional<std::vector<QWidget*>> wideChildren_;
    vessa::ScrollView* scroll_;
    class SimplePageBodyColumn* column_;
};

// Fills the widget's pill in the raised surface colour, the ground of the simple badges and switches;
// leaves the painter antialiased.
void paintSimpleRaisedPill(QPainter& painter, const QWidget* widget);

// Runs `rebuild` whenever `page` is shown under another theme than the one it was last built under:
// pages are built before their route joins the window, and their texts take colours when built.
void rebuildOnThemeChange(QWidget* page, std::function<void()> rebuild);

// A captioned list block: the muted caption title, the rows grouped as one list, a muted footer.
QWidget* simpleSection(const std::vector<QWidget*>& rows, const std::optional<QString>& title = std::nullopt,
                       const std::optional<QString>& footer = std::nullopt, QWidget* parent = nullptr);

// The picture of a country code's flag under the executable ("assets/images/flags/<CC>.svg").
QString simpleFlagPath(const QString& countryCode);

// A 40 × 40 tile in the raised surface colour, radius 16: the country's flag fitted inside, or the
// glyph (20 px, primary when accented) when there is no flag or its picture does not load.
class SimpleIcon : public QWidget {
    Q_OBJECT
public:
    SimpleIcon(vessa::GlyphPtr glyph, bool accent = false, std::optional<QString> flag = std::nullopt,
               QWidget* parent = nullptr);
    void setLook(vessa::GlyphPtr glyph, bool accent, std::optional<QString> flag);
    // Whether the flag's picture is what is shown.
    bool showsFlag() const { return flagLoaded_; }
    const std::optional<QString>& flag() const { return flag_; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    vessa::GlyphPtr glyph_;
    bool accent_ = false;
    std::optional<QString> flag_;
    bool flagLoaded_ = false;
    QByteArray flagSvg_;
    vessa::GlyphIcon* icon_ = nullptr;
};

// A pill with a 5 px dot and the label, both in the badge's tone colour; `padY` above and below
// the 17 px text line.
class SimpleDotBadge : public QWidget {
    Q_OBJECT
public:
    const QString& label() const { return label_; }
    // The colour of the dot and the label.
    virtual QColor toneColor() const = 0;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    SimpleDotBadge(const QString& label, int padY, QWidget* parent);
    void setLabel(const QString& label);
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString label_;
    int padY_;
};

// The dot badge in success when positive, else primary.
class SimpleStatusBadge : public SimpleDotBadge {
    Q_OBJECT
public:
    SimpleStatusBadge(const QString& label, bool positive, QWidget* parent = nullptr);
    void setLook(const QString& label, bool positive);
    bool positive() const { return positive_; }
    QColor toneColor() const override;

private:
    bool positive_ = false;
};

// The filled action of the simple screens: primary or in the raised surface colour, 40 high; a
// spinner in its own layer while busy (busy does not disable it: callers give no callback then).
QWidget* simpleActionButton(const QString& label, std::function<void()> onPressed,
                            vessa::GlyphPtr glyph = nullptr, bool primary = false, bool busy = false,
                            QWidget* parent = nullptr);

// A pill of equal segments with a primary pill sliding under the selected one (250 ms).
class SimpleSegmentedControlBase : public QWidget {
    Q_OBJECT
public:
    SimpleSegmentedControlBase(std::vector<QString> labels, std::optional<int> selected, QWidget* parent);
    ~SimpleSegmentedControlBase() override;
    std::optional<int> selectedIndex() const { return selected_; }
    void setSelectedIndex(std::optional<int> index);
    // The pill's horizontal alignment, -1 (start) to 1 (end), and its width share.
    static double pillAlignment(int index, int count);
    double shownAlignment() const;
    int segmentCount() const { return int(labels_.size()); }
    vessa::PressSurface* segment(int index) const { return segments_[std::size_t(index)]; }
    // max(52, the body role's scaled line height + 20).
    static double heightFor(double textScale);
    QSize sizeHint() const override;

protected:
    virtual void segmentTapped(int index) = 0;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    std::vector<QString> labels_;
    std::optional<int> selected_;
    std::vector<vessa::PressSurface*> segments_;
    std::vector<vessa::Text*> texts_;
    vessa::AnimationController* slide_ = nullptr;
    double from_ = 0;
    double to_ = 0;
};

template <class T> class SimpleSegmentedControl final : public SimpleSegmentedControlBase {
public:
    SimpleSegmentedControl(std::vector<std::pair<T, QString>> segments, const T& value,
                           std::function<void(const T&)> onChanged, QWidget* parent = nullptr)
        : SimpleSegmentedControlBase(labelsOf(segments), indexOf(segments, value), parent),
          values_(valuesOf(segments)), onChanged_(std::move(onChanged)) {}
    void setValue(const T& value) {
        std::optional<int> index;
        for (std::size_t i = 0; i < values_.size(); ++i)
            if (values_[i] == value) {
                index = int(i);
                break;
            }
        setSelectedIndex(index);
    }

protected:
    void segmentTapped(int index) override {
        if (onChanged_) onChanged_(values_[std::size_t(index)]);
    }

private:
    static std::vector<QString> labelsOf(const std::vector<std::pair<T, QString>>& s) {
        std::vector<QString> out;
        for (const auto& [v, l] : s)
            out.push_back(l);
        return out;
    }
    static std::vector<T> valuesOf(const std::vector<std::pair<T, QString>>& s) {
        std::vector<T> out;
        for (const auto& [v, l] : s)
            out.push_back(v);
        return out;
    }
    static std::optional<int> indexOf(const std::vector<std::pair<T, QString>>& s, const T& value) {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].first == value) return int(i);
        return std::nullopt;
    }
    std::vector<T> values_;
    std::function<void(const T&)> onChanged_;
};

// None without a delay; every delay of 0 or less is a failure (error); below 600 success; else warning.
std::optional<QColor> delayColor(const vessa::ColorScheme& scheme, std::optional<int> delay);

// "Today 09:05" for a time of today (local), else "2024-01-31 09:05".
std::string simpleUpdateTime(DateTime time, const AppLocalizations& l10n);

// Chooses a line in a group: only selector groups and the ones the core picks for (url-test,
// fallback) take a choice, and choosing the line a computed group already shows gives the choice
// back to the core. Other types only show a warning banner.
void selectGroupProxy(ProviderContainer& container, const std::string& groupName, GroupType groupType,
                      const std::string& proxyName);

} // namespace orbelle
