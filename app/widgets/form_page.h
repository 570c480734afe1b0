// A page of form rows with a Save action and, above the rows, the banner of the form's current
// problem, whose height follows it in and out.
#pragma once

#include "app/widgets/scaffold.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vessa {
class AnimationController;
}

namespace orbelle {

class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);
    ~ErrorBanner() override;

    const std::optional<QString>& message() const { return message_; }
    // Showing, hiding or changing the message moves the height to the new content's over 300 ms.
    void setMessage(std::optional<QString> message);
    // The height shown now.
    double currentHeight() const;
    // The banner inside, or none while there is no message.
    QWidget* banner() const { return banner_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double contentHeight(int width) const;
    void place();

    std::optional<QString> message_;
    QPointer<QWidget> banner_;
    vessa::AnimationController* size_;
    double from_ = 0;
};

struct FormPageParams {
    QString title = QString();
    std::function<void()> onSave = nullptr;
    // None hides the banner.
    std::optional<QString> error = std::nullopt;
    // The form's content, usually grouped sections of form rows; the page takes them over.
    std::vector<QWidget*> children = {};
};

// Save is the page's confirmation: the foot's button in a form sheet, the last bar action elsewhere.
class FormPage : public Scaffold {
    Q_OBJECT
public:
    explicit FormPage(FormPageParams params, QWidget* parent = nullptr);

    void setError(std::optional<QString> error);
    ErrorBanner* errorBanner() const { return banner_; }

private:
    QPointer<ErrorBanner> banner_;
};

} // namespace orbelle
