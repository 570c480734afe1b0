// Saving the settings document after a quiet period.
#pragma once

#include "app/providers/provider.h"

namespace orbelle {

class StoreAction final : public ActionNotifier {
public:
    // Saves the settings as they are 600 ms after the last call (the shared debouncer's
    // savePreferences key); the secrets go to the secure store first, never into the file.
    void savePreferencesDebounce();
};

extern const NotifierProvider<StoreAction> storeActionProvider;

} // namespace orbelle
