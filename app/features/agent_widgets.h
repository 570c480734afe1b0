// The agent screens' building blocks: glyphs, cards and wells, progress bars, rate cells, link boxes
// with copy, share and QR actions, status cards, the page body with a pinned action, the header
// action and the support button; and copying or sharing a text.
#pragma once

#include "app/common/settled_task.h"
#include "app/features/agent_badge.h"
#include "app/widgets/scaffold_actions.h"
#include "app/widgets/simple_view.h"
#include "vessa_ui/controls/glyph.h"

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLayout;

namespace vessa {
class Card;
class Text;
} // namespace vessa

namespace orbelle {

namespace AgentGlyphs {
vessa::GlyphPtr clock();
vessa::GlyphPtr lock();
vessa::GlyphPtr info();
vessa::GlyphPtr alert();
vessa::GlyphPtr check();
vessa::GlyphPtr link();
vessa::GlyphPtr share();
vessa::GlyphPtr copy();
vessa::GlyphPtr qrCode();
vessa::GlyphPtr person();
vessa::GlyphPtr wallet();
vessa::GlyphPtr reversal();
vessa::GlyphPtr firstOrder();
vessa::GlyphPtr level();
vessa::GlyphPtr coins();
vessa::GlyphPtr book();
} // namespace AgentGlyphs

// Takes every item out of the layout; their widgets go on the next turn.
void clearAgentLayout(QLayout* layout);

// A kit text in the role's style (plain text, wrapping), optionally in a colour of its own.
vessa::Text* agentText(const std::string& text, SimpleTextStyle role, const QWidget* context,
                       bool muted = false, bool strong = false, std::optional<QColor> color = std::nullopt);
// The widgets one above the other (or side by side) at the spacing; stretch -1 adds none.
QWidget* agentColumn(const std::vector<QWidget*>& children, int spacing);
QWidget* agentRow(const std::vector<QWidget*>& children, int spacing, int stretchIndex = -1);
// A display card spanning its column, for the content the caller sets.
vessa::Card* agentCardSurface(double radius, QMarginsF padding);
// A display card (corner radius 28, padding 19) of the children in a column.
QWidget* agentCard(const std::vector<QWidget*>& children, int spacing = 12);
// The child on the raised surface colour, radius 16.
QWidget* agentWell(QWidget* child, QMarginsF padding);
// A determinate bar, at least 8 high.
QWidget* agentProgress(double value);
QWidget* agentMiniStat(const std::string& label, const std::string& value, const QWidget* context);
QWidget* agentRateCell(double rate, const std::string& label, AgentTone tone, const QWidget* context);
// The first-order rate in accent, then a neutral cell per level rule.
QWidget* agentRateTable(const PlatformAgentRules& rules, const QWidget* context);
QWidget* agentLinkBox(const std::string& text, vessa::GlyphPtr glyph, const QWidget* context);
// Copy, then QR code when `qr` is given, else Share.
QWidget* agentLinkActions(const std::string& url, std::function<void()> qr, QWidget* context);
QWidget* agentGlyphWell(vessa::GlyphPtr glyph, std::optional<QColor> color, const QWidget* context);
QWidget* agentStatusCard(vessa::GlyphPtr glyph, AgentTone tone, const std::string& title,
                         const std::vector<std::string>& lines, QWidget* action, const QWidget* context);
// A scrolling body of the children; with `trailing`, that widget pinned below it.
QWidget* agentPageBody(std::vector<QWidget*> children, QWidget* trailing = nullptr);
// A text button for the page bar, at most 40 % of the window wide.
WidgetBuilder agentHeaderAction(const QString& label, std::function<void()> action, const char* key);
// "Contact support", opening the support page.
QWidget* agentSupportButton(bool primary, QWidget* context);

// Closes the page of `context` when it is the navigator's top page.
void popAgentPage(QWidget* context);

// What the agent's forms share: one submission at a time, the hints shown once a submission found
// the form incomplete, a failure kept on the form, and on success a banner and the page closed.
class AgentForm : public QWidget {
    Q_OBJECT
public:
    bool tried() const { return tried_; }
    bool submitting() const { return submitting_; }
    const std::optional<std::string>& error() const { return error_; }
    QCoro::Task<void> submit();

protected:
    using QWidget::QWidget;
    virtual bool ready() const = 0;
    // Draws the hints and the submit button again after the state changed.
    virtual void refreshForm() = 0;
    virtual QCoro::Task<void> runSubmit() = 0;
    // Busy while the task `call` makes runs; `done` is the success banner's text.
    template <class T>
    QCoro::Task<void> send(std::function<QCoro::Task<T>()> call, std::function<QString()> done);

    bool submitting_ = false;
    bool tried_ = false;
    std::optional<std::string> error_;

private:
    void finish(const std::exception_ptr& error, const std::function<QString()>& done);
};

template <class T>
QCoro::Task<void> AgentForm::send(std::function<QCoro::Task<T>()> call, std::function<QString()> done) {
    QPointer<AgentForm> self(this);
    submitting_ = true;
    error_.reset();
    refreshForm();
    QCoro::Task<Settled<T>> settling = settled(call());
    Settled<T> outcome = co_await settling;
    if (!self) co_return;
    finish(outcome.error, done);
}

// Puts the text on the clipboard with the "Copied" banner.
void copyAgentText(QWidget* context, const std::string& text);
// This desktop has no share sheet: the text goes to the clipboard with the "paste it to share"
// banner.
void shareAgentText(QWidget* context, const std::string& text);

} // namespace orbelle
