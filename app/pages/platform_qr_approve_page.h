// Approving another device's QR sign-in from this installation: the way in (sign in first, then the
// scanner, then the approval page), the scan icon button, and the approval page, which shows the
// computer that asks, lets the user free a device slot when the plan's slots are all taken, approves,
// and waits for the computer to sign in.
#pragma once

#include "app/common/subscription.h"
#include "app/models/platform_qr.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace vessa {
class IconButton;
}

namespace orbelle {

class PlatformApi;
class ProviderContainer;

// The sign-in page when signed out; else the scanner, then the approval page for the code it read.
// Ends when the flow's pages are closed.
QCoro::Task<void> openPlatformScanLogin(QPointer<QWidget> context, ProviderContainer& ref);

// The scan glyph with the tooltip "Scan"; pressing it runs openPlatformScanLogin.
vessa::IconButton* createPlatformScanEntry(ProviderContainer& ref, QWidget* parent = nullptr);

enum class PlatformConfirmPhase { loading, ready, approved, done, cancelled, failed };

class PlatformQrConfirmPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPollPeriod{2};

    explicit PlatformQrConfirmPage(PlatformQrPayload payload, QWidget* parent = nullptr);
    ~PlatformQrConfirmPage() override;

    PlatformConfirmPhase phase() const { return phase_; }
    const std::optional<PlatformQrScan>& scan() const { return scan_; }
    const std::vector<std::int64_t>& selected() const { return selected_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<std::string>& doneMessage() const { return doneMessage_; }
    bool busy() const { return busy_; }
    bool polling() const { return timer_.has_value(); }

    // Devices to sign out before one more fits.
    std::int64_t need() const;
    bool selfSelected() const;
    bool canApprove() const;

    // Shows a phase as it is, without the service (the gallery's still pictures).
    void showState(PlatformConfirmPhase phase, std::optional<PlatformQrScan> scan,
                   std::vector<std::int64_t> selected, bool selfLogoutAccepted,
                   std::optional<std::string> error, std::optional<std::string> doneMessage);

    void setSelected(std::int64_t deviceId, bool on);
    void setSelfLogoutAccepted(bool on);
    void approve();
    void cancel();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runApprove();
    QCoro::Task<void> runCancel();
    using Request = std::function<QCoro::Task<PlatformQrStatus>(PlatformApi&, std::string session)>;
    // A request's end; held in a record because the task would take a bare exception pointer for
    // its own failure.
    struct Answer {
        std::exception_ptr failure; // null on success
    };
    // One request sent with the page busy. Empty when the page cannot send it (no session, busy) or
    // is gone by the answer.
    QCoro::Task<std::optional<Answer>> busyRequest(Request request, bool clearError);
    void startPoll();
    void stopPoll();
    QCoro::Task<void> poll();
    QCoro::Task<void> finish();
    std::optional<std::string> token() const;
    void rebuild();
    QWidget* deviceCard();
    QWidget* phaseContent();
    void addApprovalForm(QVBoxLayout* column);
    void addCancelButton(QVBoxLayout* column);

    ProviderContainer& container_;
    PlatformQrPayload payload_;
    std::optional<PlatformQrScan> scan_;
    PlatformConfirmPhase phase_ = PlatformConfirmPhase::loading;
    std::vector<std::int64_t> selected_; // in the order ticked
    bool selfLogoutAccepted_ = false;
    bool busy_ = false;
    bool finishing_ = false; // a final poll answer is being handled
    std::optional<std::string> error_;
    std::optional<std::string> doneMessage_;
    std::optional<std::uint64_t> timer_;
    QWidget* body_ = nullptr;
    class SimplePageBody* page_ = nullptr;
};

} // namespace orbelle
