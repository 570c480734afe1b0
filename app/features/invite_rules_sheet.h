// The invitation rules: how a friend is linked, the reward of each plan, the notes, and a confirm
// button that goes on to the poster.
#pragma once

#include "app/models/platform_invite.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

namespace orbelle {

// Where the code first stands in the sentence (start, length); none when empty or absent.
std::optional<std::pair<int, int>> inviteCodeSpan(const QString& sentence, const QString& code);

class InviteRulesSheet : public QWidget {
    Q_OBJECT
public:
    explicit InviteRulesSheet(const PlatformInviteOverview& overview, QWidget* parent = nullptr);
    // Closes the sheet with true.
    void confirm();
};

// Shows the rules in a sheet; true when its confirm button closed it.
QCoro::Task<bool> showInviteRules(QWidget* context, PlatformInviteOverview overview);

} // namespace orbelle
