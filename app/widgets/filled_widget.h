// A widget that one child fills wholly: it takes the child's sizes and gives it its whole rectangle.
#pragma once

#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

namespace orbelle {

class FilledWidget : public QWidget {
public:
    using QWidget::QWidget;

    QSize sizeHint() const override { return fill_ ? fill_->sizeHint() : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override {
        return fill_ ? fill_->minimumSizeHint() : QWidget::minimumSizeHint();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return fill_ ? fill_->heightForWidth(width) : QWidget::heightForWidth(width);
    }

protected:
    void fillWith(QWidget* child) { fill_ = child; }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (fill_) fill_->setGeometry(rect());
    }

private:
    QPointer<QWidget> fill_;
};

} // namespace orbelle
