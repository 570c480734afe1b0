// The account's membership action: the button that leads an account without a usable plan on. It
// names the step the account needs and takes it: signed out it opens the sign-in page, an account
// whose sync failed is fetched again, any other opens the store. Disabled while the account is busy
// or still loading.
#pragma once

#include <QWidget>

namespace vessa {
class LabelButton;
}

namespace orbelle {

class SimpleAccountPresentation;

class PlatformMembershipAction : public QWidget {
    Q_OBJECT
public:
    // Compact: a small text button with a chevron; else the simple screens' action button.
    explicit PlatformMembershipAction(const SimpleAccountPresentation& account, bool compact = false,
                                      QWidget* parent = nullptr);

    vessa::LabelButton* button() const { return button_; }
    bool enabled() const { return enabled_; }
    // What a press does, also without a press (tests).
    void run();

private:
    vessa::LabelButton* button_ = nullptr;
    bool enabled_ = false;
};

} // namespace orbelle
