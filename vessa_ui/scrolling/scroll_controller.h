#pragma once
// The handle an owner keeps on one or more scroll views: their positions, jumps and animations.
#include "vessa_ui/foundation/curves.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace vessa {

class BoolNotifier;
class ScrollContext;
class ScrollPhysics;
class ScrollPosition;

class ScrollController : public QObject {
    Q_OBJECT
public:
    explicit ScrollController(double initialScrollOffset = 0.0, QObject* parent = nullptr)
        : QObject(parent), initialScrollOffset_(initialScrollOffset) {}
    ~ScrollController() override;

    double initialScrollOffset() const { return initialScrollOffset_; }
    bool hasClients() const { return !positions_.empty(); }
    const std::vector<ScrollPosition*>& positions() const { return positions_; }
    // The only position (none when no view is attached).
    ScrollPosition* position() const { return positions_.empty() ? nullptr : positions_.front(); }
    // The pixels of the only position; the initial offset while no view is attached.
    double offset() const;
    void jumpTo(double value);
    void animateTo(double value, std::chrono::milliseconds duration, CurvePtr curve);

    // The position a view attaching to this controller gets; the view owns it. Subclasses hand out
    // their own kinds of position.
    virtual ScrollPosition* createScrollPosition(std::shared_ptr<const ScrollPhysics> physics,
                                                 ScrollContext* context);
    virtual void attach(ScrollPosition* position);
    // Whether the sheet this controller scrolls is fully open; none outside a sheet.
    virtual BoolNotifier* sheetOpenNotifier() const { return nullptr; }
    virtual void detach(ScrollPosition* position);

Q_SIGNALS:
    // An attached position moved.
    void changed();

private:
    double initialScrollOffset_;
    std::vector<ScrollPosition*> positions_;
};

} // namespace vessa
