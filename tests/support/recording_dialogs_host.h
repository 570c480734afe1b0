// A dialogs host for tests: records every banner and dialog, and answers dialogs with queued values
// (none, as if dismissed, when the queue is empty). Installed on dialogs() while alive.
#pragma once

#include "app/services/dialogs.h"

#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace orbelle::test {

class RecordingDialogsHost : public DialogsHost {
public:
    struct Banner {
        QString message;
        BannerLevel level;
    };

    std::vector<Banner> banners;
    std::vector<MessageDialogSpec> messages;
    std::vector<QWidget*> contexts;          // the context each dialog was shown in
    std::deque<std::optional<bool>> answers; // for message dialogs, in order
    std::deque<QVariant> floatingAnswers;
    int floatingDialogs = 0;
    // Looks at each floating dialog (and may press its buttons) before it is answered and deleted.
    std::function<void(QWidget* dialog, bool dismissible)> onFloatingDialog;
    bool isMounted = true;
    QWidget root;                    // the root navigator's context
    QWidget* focusedSheet = nullptr; // stands for an open form sheet holding the focus

    // A scope with dialogs of its own, shown on this host.
    RecordingDialogsHost() : scope_({dialogsService.overrideWithNew()}) { dialogs().setHost(this); }

    bool mounted() const override { return isMounted; }
    void showBanner(const QString& message, BannerLevel level, std::function<void()>) override {
        banners.push_back({message, level});
    }
    QCoro::Task<std::optional<bool>> showMessageDialog(MessageDialogSpec spec, QWidget* context) override {
        messages.push_back(std::move(spec));
        contexts.push_back(context);
        std::optional<bool> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<QVariant> showFloatingDialog(QWidget* dialog, QWidget* context, bool dismissible) override {
        std::unique_ptr<QWidget> owned(dialog);
        ++floatingDialogs;
        contexts.push_back(context);
        if (onFloatingDialog) onFloatingDialog(dialog, dismissible);
        QVariant answer;
        if (!floatingAnswers.empty()) {
            answer = floatingAnswers.front();
            floatingAnswers.pop_front();
        }
        co_return answer;
    }
    QWidget* dialogContext() override { return focusedSheet ? focusedSheet : &root; }

private:
    ServiceScope scope_;
};

} // namespace orbelle::test
