// The rows of the Locations list: a line the group can use, the automatic choice, and a catalogue
// line the account has not unlocked, each a card that fills its column; and the small text helpers
// the list and its empty states share.
//
//   QWidget* row = simpleLineRow(container, source, proxy, line, tag, this);
#pragma once

#include "app/widgets/simple_view.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace vessa {
struct Glyph;
using GlyphPtr = std::shared_ptr<const Glyph>;
class Text;
} // namespace vessa

namespace orbelle {

class ProviderContainer;
struct PlatformLine;
struct Proxy;
struct SimpleLinesSource;

vessa::Text* linesText(const QString& text, SimpleTextStyle role, QWidget* context, bool muted = false,
                       bool strong = false);

QWidget* simpleLineRow(ProviderContainer& container, const SimpleLinesSource& source, const Proxy& proxy,
                       const PlatformLine* line, std::optional<std::string> tag, QWidget* context);
QWidget* simpleAutoLineRow(ProviderContainer& container, const SimpleLinesSource& source, const Proxy& member,
                           const std::map<std::string, PlatformLine>& byName, QWidget* context);
QWidget* simpleLockedLineRow(ProviderContainer& container, const PlatformLine& line, bool renews,
                             QWidget* context);

// Has every kit widget under `root` read its theme and surface level again, once it is placed.
void linesAdopt(QWidget* root);

} // namespace orbelle
