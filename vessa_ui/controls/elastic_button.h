#pragma once
// The elastic press around buttons, which lives above the buttons it wraps.
#include "vessa_ui/effects/elastic_press.h"

namespace vessa {

// An elastic press whose buttons show no ink or tint of their own: the motion is the feedback.
class ElasticButton : public ElasticPress {
    Q_OBJECT
public:
    explicit ElasticButton(QWidget* child, QWidget* parent = nullptr);
    void setButtonChild(QWidget* child);

private:
    QWidget* themed_;
};

} // namespace vessa
