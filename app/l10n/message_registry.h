// Which catalogue serves the current locale: the registry of catalogue names, the catalogues
// entered so far, and a one-entry cache in front of them.
#pragma once

#include "app/l10n/message_lookup.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle::l10n {

// Registers the catalogue for a locale name; false when no catalogue name matches it. Completes
// at once: every catalogue is part of the application.
bool initializeMessages(std::string_view localeName);

// The catalogue of the current locale, or nullptr (the members' English texts apply).
const MessageLookup* currentCatalog();

// The key's text in the current locale's catalogue; nullopt without a catalogue or without the key.
std::optional<std::string> lookupMessage(std::string_view key, std::span<const MessageArg> args = {});

// Names under which catalogues have been entered, sorted (diagnostics and tests).
std::vector<std::string> availableCatalogNames();

} // namespace orbelle::l10n

namespace orbelle::l10n {
// Forgets every entered catalogue, the cache and the current locale (tests only).
void resetMessageRegistryForTesting();
} // namespace orbelle::l10n
