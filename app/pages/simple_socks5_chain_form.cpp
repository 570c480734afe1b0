// The exit's form and the guide of the proxy-chain page.
#include "app/common/string_utils.h"
#include "app/pages/simple_socks5_chain.h"

#include "app/l10n/app_localizations.h"
#include "app/providers/platform_account.h"
#include "app/providers/socks5_chain.h"
#include "app/widgets/form_page.h"
#include "app/widgets/form_rows.h"
#include "app/widgets/named_box.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace orbelle {

namespace {

// Keeps the ASCII digits of an edit, the caret where the user left it among them.
vessa::TextEditingValue socks5DigitsOnly(const vessa::TextEditingValue&,
                                         const vessa::TextEditingValue& next) {
    // Counts the digits in front of an offset of the unfiltered text, which is where that offset
    // falls once the rest is removed. For "12a4" with the caret at 3 it gives 2, so the caret
    // stays between 2 and 4 in "124".
    const auto keptBefore = [&next](int offset) {
        int kept = 0;
        // The bound keeps an offset past the end of the text from reading outside it; a negative
        // offset gives 0.
        for (int i = 0; i < std::min<int>(offset, int(next.text.size())); ++i)
            if (next.text[i] >= '0' && next.text[i] <= '9') ++kept;
        return kept;
    };
    vessa::TextEditingValue out;
    for (QChar c : next.text)
        if (c >= '0' && c <= '9') out.text += c;
    // Both ends are mapped separately, so a selected range and its direction survive the filter. A
    // selection that is not valid is passed on as it is, since there is no caret to move.
    out.selection = next.selection.isValid() ? vessa::TextSelection{keptBefore(next.selection.baseOffset),
                                                                    keptBefore(next.selection.extentOffset)}
                                             : next.selection;
    return out;
}

} // namespace

// ---- the form ----

Socks5ChainForm::Socks5ChainForm(ProviderContainer& container, const Socks5ChainConfig& config,
                                 std::optional<std::string> accountEmail, QWidget* parent)
    : QWidget(parent), container_(container), accountEmail_(std::move(accountEmail)) {
    setObjectName("socks5-chain-form");
    const AppLocalizations& l10n = currentAppLocalizations();
    // The controllers are children of the form and go with it. They hold the typed text, and
    // config reads it back from them, so no second copy has to be kept in step.
    host_ = new vessa::TextEditingController(qs(config.host), this);
    port_ = new vessa::TextEditingController(QString::number(config.port), this);
    username_ = new vessa::TextEditingController(qs(config.username), this);
    password_ = new vessa::TextEditingController(qs(config.password), this);
    auto changed = [this](const QString&) {
        // Once a submit was refused, the message and the marks follow every edit.
        if (showErrors_) refresh();
    };
    // Builds the three plain fields alike; the password needs a different widget and is made
    // separately below. Each field reports its edits to the same callback, so a mark can clear
    // whichever field was corrected.
    auto field = [&](const char* key, vessa::TextEditingController* controller, std::optional<QString> hint,
                     Qt::InputMethodHints hints, std::vector<vessa::TextInputFormatter> formatters) {
        auto* f = new FormRowTextField({.controller = controller,
                                        .hint = std::move(hint),
                                        .inputHints = hints,
                                        .textInputAction = FormRowInputAction::next,
                                        .inputFormatters = std::move(formatters),
                                        .onChanged = changed});
        f->setObjectName(key);
        return f;
    };
    // The index of each row must match the order of the Field enum, because row turns a Field
    // straight into an index and refresh marks the rows by number.
    rows_[0] = new FormRow(qs(l10n.host()), field("socks5-chain-host", host_, qs(l10n.required()),
                                                  Qt::ImhUrlCharactersOnly, {}));
    // The digits hint only asks an on-screen keyboard for number keys. The formatter is what
    // removes other characters, including pasted ones.
    rows_[1] = new FormRow(qs(l10n.port()), field("socks5-chain-port", port_, std::nullopt, Qt::ImhDigitsOnly,
                                                  {&socks5DigitsOnly}));
    rows_[2] = new FormRow(qs(l10n.username()),
                           field("socks5-chain-username", username_, qs(l10n.optional()), Qt::ImhNone, {}));
    // Password is the last field, so submitting it saves the form, the same as the page's own
    // Save.
    auto* secret = new FormRowSecretTextField({.controller = password_,
                                               .hint = qs(l10n.optional()),
                                               .onChanged = changed,
                                               .onSubmitted = [this](const QString&) { submit(); }});
    secret->setObjectName("socks5-chain-password");
    rows_[3] = new FormRow(qs(l10n.password()), secret);
    QWidget* section = vessa::generateSection({rows_[0], rows_[1], rows_[2], rows_[3]}, std::nullopt,
                                              qs(l10n.socks5ChainProtocolHint()) + "\n" +
                                                  qs(l10n.socks5ChainAuthenticationHint()));

    // The page must exist before the listeners and the first refresh, which write the message into
    // it.
    page_ = new FormPage(
        {.title = qs(l10n.socks5ChainEndpoint()), .onSave = [this] { submit(); }, .children = {section}},
        this);

    // The banner's size changes are watched in eventFilter, so that the sheet can follow them.
    if (ErrorBanner* banner = page_->errorBanner()) banner->installEventFilter(this);
    auto again = [this](const auto*, const auto&) { refresh(); };
    subscriptions_.add(container_.listen(socks5ChainAllowedProvider, again));
    // Listens to the e-mail alone, so other changes of the account do not matter here. A missing
    // subscription and an empty e-mail both become the empty string, in line with
    // socks5ChainAccountEmail.
    subscriptions_.add(container_.listen(select(platformAccountProvider,
                                                [](const PlatformAccountState& s) {
                                                    return s.subscription ? s.subscription->email
                                                                          : std::string();
                                                }),
                                         again));
    // Marks no field yet, but already shows the locked message if chaining is not allowed at this
    // moment.
    refresh();
}

Socks5ChainForm::~Socks5ChainForm() = default;

QSize Socks5ChainForm::sizeHint() const {
    return page_->sizeHint();
}

// Qt's layouts ask heightForWidth only when this is true; otherwise the plain size hint would
// decide the height.
bool Socks5ChainForm::hasHeightForWidth() const {
    return true;
}

// Starts from the page's hint and adds what the column of rows needs beyond its own hint at this
// width. With a page hint of 400 and a column that grows from 300 to 340, the form asks for 440.
int Socks5ChainForm::heightForWidth(int width) const {
    // The page's own hint measures its wrapping texts (the message, the footer) on one line: the
    // column of rows says how tall it is at this width.
    int height = page_->sizeHint().height();
    const QWidget* column = page_->findChild<QWidget*>("form-page-column");
    // Without a column that wraps, the page's hint stands. The max keeps a column that gets
    // shorter at a large width from pulling the form below that hint.
    if (column && column->hasHeightForWidth())
        height += std::max(0, column->heightForWidth(width) - column->sizeHint().height());
    return height;
}

// The form has no layout of its own, so the page is fitted to it by hand at every resize.
void Socks5ChainForm::resizeEvent(QResizeEvent*) {
    page_->setGeometry(rect());
}

// The request is posted, not sent, so it is handled after the banner's resize has finished; Qt
// takes ownership of a posted event, hence the new. The event itself goes on to the base class and
// is not swallowed.
bool Socks5ChainForm::eventFilter(QObject* watched, QEvent* event) {
    // The message grows inside the form's scroll view: the sheet around it measures the form again.
    if (watched == page_->errorBanner() && event->type() == QEvent::Resize)
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    return QWidget::eventFilter(watched, event);
}

// Reads the fields afresh at every call, so the checks and the result see the same text.
Socks5ChainConfig Socks5ChainForm::config() const {
    Socks5ChainConfig config;
    // Saving the form therefore also switches the chain on, which is how a tap on the switch that
    // led here gets completed.
    config.enabled = true;
    // Only the host is trimmed. Spaces in the username and password are kept, because they may
    // belong to them.
    config.host = host_->text().trimmed().toStdString();
    config.port = socks5ChainPortOf(port_->text());
    config.username = username_->text().toStdString();
    config.password = password_->text().toStdString();
    return config;
}

// Both parts are read at the moment of the call. A form opened without an e-mail matches only
// while there is still none.
bool Socks5ChainForm::allowed() const {
    return container_.read(socks5ChainAllowedProvider) &&
           socks5ChainAccountEmail(container_) == accountEmail_;
}

// The locked message comes first and does not wait for a submit, since no edit of the fields can
// cure it. A problem with the fields is named only after a submit was refused.
std::optional<QString> Socks5ChainForm::message() const {
    const AppLocalizations& l10n = currentAppLocalizations();
    if (!allowed()) return qs(l10n.socks5ChainLocked());
    if (!showErrors_) return std::nullopt;
    const std::optional<Socks5ChainIssue> issue = config().issue();
    if (!issue) return std::nullopt;
    switch (*issue) {
    case Socks5ChainIssue::host:
        return qs(l10n.socks5ChainInvalidHost());
    case Socks5ChainIssue::port:
        return qs(l10n.portTip(l10n.port()));
    // Covers username and password together, and refresh marks both rows for it.
    case Socks5ChainIssue::authentication:
        return qs(l10n.socks5ChainInvalidAuth());
    }
    return std::nullopt;
}

FormRow* Socks5ChainForm::row(Field field) const {
    return rows_[int(field)];
}

// Marks and message come from the same check, so they agree. The check gives one issue at a time:
// with two wrong fields, the second is marked once the first is corrected. With no issue every
// comparison is false, which clears the marks.
void Socks5ChainForm::refresh() {
    const std::optional<Socks5ChainIssue> issue = showErrors_ ? config().issue() : std::nullopt;
    rows_[0]->setHasError(issue == Socks5ChainIssue::host);
    rows_[1]->setHasError(issue == Socks5ChainIssue::port);
    rows_[2]->setHasError(issue == Socks5ChainIssue::authentication);
    rows_[3]->setHasError(issue == Socks5ChainIssue::authentication);
    page_->setError(message());
}

// Checks again when Save is pressed, since the account or the permission may have changed while
// the form was open. After a refusal showErrors_ stays on, so later edits update the marks at
// once.
void Socks5ChainForm::submit() {
    if (config().issue() || !allowed()) {
        showErrors_ = true;
        refresh();
        return;
    }
    // The result must be exactly a Socks5ChainConfig, because the page's edit task checks the type
    // and ignores anything else. Where there is no navigator, or nothing to pop, the form stays
    // open.
    if (vessa::Navigator* navigator = vessa::Navigator::maybeOf(this); navigator && navigator->canPop())
        navigator->pop(QVariant::fromValue(config()));
}

// ---- the guide ----

namespace {

// Stacks the children with equal gaps; the margin above applies once, in front of the first child,
// and the other sides have none.
QWidget* guideColumn(const std::vector<QWidget*>& children, int spacing, int top = 0) {
    auto [box, column] = layoutBox(nullptr, QMargins(0, top, 0, 0), spacing);
    for (QWidget* child : children)
        column->addWidget(child);
    return box;
}

// A titled part of the guide, 14 below the one before it.
QWidget* guideSection(const std::string& title, const std::vector<QWidget*>& children, QWidget* context) {
    // Two columns, one inside the other: the title stands 12 above the list, and the list keeps 12
    // between its own entries.
    return guideColumn(
        {simpleText(title, SimpleTextStyle::title, context, false, true), guideColumn(children, 12)}, 12, 14);
}

// Title and text are 4 apart against the 12 between entries, so each pair reads as one.
QWidget* guideUseCase(const std::string& title, const std::string& body, QWidget* context) {
    return guideColumn({simpleText(title, SimpleTextStyle::body, context, false, true),
                        simpleText(body, SimpleTextStyle::body, context, true)},
                       4);
}

} // namespace

Socks5ChainHelpPage::Socks5ChainHelpPage(QWidget* parent) : QWidget(parent) {
    setObjectName("socks5-chain-help-page");
    body_ = new SimplePageBody(blocks());
    ScaffoldParams params;
    params.body = body_;
    params.title = qs(currentAppLocalizations().socks5ChainHelpButton());
    scaffold_ = fillWithScaffold(this, std::move(params));
    // The heading's colour is fixed when it is built, so a new theme needs new blocks. Only the
    // children are replaced; the body and the scaffold stay.
    rebuildOnThemeChange(this, [this] { body_->setChildren(blocks()); });
}

// Makes new widgets at every call, in reading order, for the body to take over.
std::vector<QWidget*> Socks5ChainHelpPage::blocks() {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* heading = new vessa::Text(qs(l10n.socks5ChainHelpTitle()));
    vessa::TextStyle headingStyle =
        vessa::AppTextStyle::title2.of(this).withColor(vessa::colorScheme(this).onSurface);
    headingStyle.fontWeight = 600;
    heading->setStyle(headingStyle);
    heading->setContentsMargins(0, 8, 0, 0);
    auto* route = simpleText(l10n.socks5ChainHelpRoute(), SimpleTextStyle::body, this, false, true);
    route->setTextAlign(vessa::TextAlign::center);
    auto* routeCard =
        new vessa::Card({.inert = true, .childFills = true, .padding = QMarginsF(16, 16, 16, 16)});
    routeCard->setContent(route);
    routeCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); // the card spans the column
    // The navigator is looked up when the button is pressed, and nothing happens if there is no
    // page to go back to.
    auto* back = simpleActionButton(
        qs(l10n.socks5ChainHelpReturn()),
        [this] {
            if (vessa::Navigator* navigator = vessa::Navigator::maybeOf(this);
                navigator && navigator->canPop())
                navigator->pop();
        },
        nullptr, false, false, this);
    back->setObjectName("socks5-chain-help-return");
    // The protocol hint is also the form's footer and the supply hint is also the settings page's,
    // so rewording either text changes both places.
    return {
        heading,
        simpleText(l10n.socks5ChainHelpIntro(), SimpleTextStyle::body, this),
        routeCard,
        simpleText(l10n.socks5ChainHelpExit(), SimpleTextStyle::body, this, true),
        guideSection(
            l10n.socks5ChainHelpScenarios(),
            {guideUseCase(l10n.socks5ChainHelpAiTitle(), l10n.socks5ChainHelpAi(), this),
             guideUseCase(l10n.socks5ChainHelpTikTokTitle(), l10n.socks5ChainHelpTikTok(), this),
             guideUseCase(l10n.socks5ChainHelpLiveTitle(), l10n.socks5ChainHelpLive(), this),
             guideUseCase(l10n.socks5ChainHelpAccountsTitle(), l10n.socks5ChainHelpAccounts(), this)},
            this),
        guideSection(l10n.socks5ChainHelpResidentialTitle(),
                     {simpleText(l10n.socks5ChainHelpResidential(), SimpleTextStyle::body, this)}, this),
        guideSection(l10n.socks5ChainHelpPrepareTitle(),
                     {simpleText(l10n.socks5ChainHelpPrepare(), SimpleTextStyle::body, this),
                      simpleText(l10n.socks5ChainProtocolHint(), SimpleTextStyle::body, this),
                      simpleText(l10n.socks5ChainHelpWhitelist(), SimpleTextStyle::body, this),
                      simpleText(l10n.socks5ChainSupplyHint(), SimpleTextStyle::body, this)},
                     this),
        guideSection(l10n.socks5ChainHelpNoticeTitle(),
                     {simpleText(l10n.socks5ChainHelpNotice(), SimpleTextStyle::body, this)}, this),
        back,
    };
}

void pushSocks5ChainHelpPage(QWidget* context) {
    vessa::BaseNavigator::push(context, [](QWidget* parent) { return new Socks5ChainHelpPage(parent); });
}

} // namespace orbelle
