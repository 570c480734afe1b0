// The picture the Locations and membership screens show for an account without lines or plan.
//
//   box->addWidget(createSimpleAccountEmptyState(account, true, placeholder, false, &container));
#pragma once

#include "app/widgets/simple_account_presentation.h"

class QWidget;

namespace orbelle {

class ProviderContainer;

// The account's picture when there are no lines or no plan: the sync progress while it loads, else
// the mascot (when asked) or an account tile, a title ("Sign in to Orbelle VPN" with `signInTitle`),
// the account's failure or summary and, for an account that is not active, its membership action.
QWidget* createSimpleAccountEmptyState(const SimpleAccountPresentation& account, bool showMascot,
                                       QWidget* parent = nullptr, bool signInTitle = false,
                                       ProviderContainer* container = nullptr);

} // namespace orbelle
