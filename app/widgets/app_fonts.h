// The application's own font families and the pattern that finds emoji in text.
#pragma once

#include "vessa_ui/theme/text_style.h"

#include <QString>

#include <memory>

class QRegularExpression;

namespace orbelle {

// Delay numbers and other figures that should not jitter as they change.
inline const QString kJetBrainsMonoFamily = QStringLiteral("JetBrainsMono");
// The family the kit draws emoji runs with.
inline const QString kTwemojiFamily = QStringLiteral("Twemoji");

// A copy of `style` in the monospace family; everything else unchanged.
vessa::TextStyle toJetBrainsMono(const vessa::TextStyle& style);

// Maps the application's family names to the installed fonts (Debian's fonts-jetbrains-mono names
// its family "JetBrains Mono"; the colour emoji come from Noto Color Emoji). Call once at start-up,
// before the first text is laid out.
void installAppFontSubstitutions();

// Flags, keycaps and emoji sequences with their modifiers, tags and zero-width joins. One instance
// for the process, built on first use; hand it to the kit's EmojiFont scope.
const std::shared_ptr<const QRegularExpression>& emojiPattern();

} // namespace orbelle
