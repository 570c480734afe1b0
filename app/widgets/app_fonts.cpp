#include "app/widgets/app_fonts.h"

#include <QFont>
#include <QRegularExpression>

namespace orbelle {

vessa::TextStyle toJetBrainsMono(const vessa::TextStyle& style) {
    vessa::TextStyle mono = style;
    mono.fontFamily = kJetBrainsMonoFamily;
    return mono;
}

void installAppFontSubstitutions() {
    QFont::insertSubstitutions(kJetBrainsMonoFamily,
                               {QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")});
    QFont::insertSubstitution(kTwemojiFamily, QStringLiteral("Noto Color Emoji"));
}

namespace {

QString emojiPatternSource() {
    // The follower of one emoji: a skin tone, a presentation selector with an optional keycap, or a
    // run of tag characters closed by the cancel tag (subdivision flags).
    const QString follower =
        QStringLiteral("(?:\\p{EMod}|\\x{FE0F}\\x{20E3}?|[\\x{E0020}-\\x{E007E}]+\\x{E007F})?");
    return QStringLiteral("\\p{RI}\\p{RI}|[#*0-9]\\x{FE0F}?\\x{20E3}|\\p{Emoji}(?<![#*0-9])") + follower +
           QStringLiteral("(?:\\x{200D}\\p{Emoji}") + follower + QStringLiteral(")*");
}

} // namespace

const std::shared_ptr<const QRegularExpression>& emojiPattern() {
    static const std::shared_ptr<const QRegularExpression> pattern = [] {
        auto re = std::make_shared<QRegularExpression>(emojiPatternSource());
        re->optimize();
        return std::shared_ptr<const QRegularExpression>(std::move(re));
    }();
    return pattern;
}

} // namespace orbelle
