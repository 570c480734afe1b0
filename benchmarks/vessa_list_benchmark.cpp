// Frames of a 5,000-row list of mixed heights on estimated extents: one frame lays the rows out
// for a new offset and paints the view. A fling moves a few dozen pixels a frame; a jump lands
// anywhere. Counters: rows built per frame.
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/vessa_list_view.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace vessa;

namespace {

class ListBenchRow : public QWidget {
public:
    ListBenchRow(int index, QWidget* parent) : QWidget(parent), index_(index) {}
    QSize sizeHint() const override { return {400, 48 + (index_ * 37) % 97}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect().adjusted(8, 2, -8, -2),
                   index_ % 2 ? QColor(0xE8, 0xDE, 0xF8) : QColor(0xF3, 0xED, 0xF7));
        p.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignVCenter, QString::number(index_));
    }

private:
    int index_;
};

struct ListBench {
    ListBench() {
        VessaListArgs args;
        args.itemCount = 5000;
        args.estimatedExtent = 72;
        args.itemBuilder = [](QWidget* parent, int index) { return new ListBenchRow(index, parent); };
        list = std::make_unique<VessaListView>(std::move(args));
        list->resize(400, 800);
        list->setAttribute(Qt::WA_DontShowOnScreen);
        list->show();
        list->layoutRows();
    }
    void frame(double pixels) {
        list->position()->jumpTo(pixels);
        image.fill(Qt::white);
        list->render(&image);
        // Rows that left go at the end of the frame, as the event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<VessaListView> list;
    QImage image{400, 800, QImage::Format_ARGB32_Premultiplied};
};

void BM_ListFling(benchmark::State& state) {
    ListBench bench;
    double pixels = 0;
    double built = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        pixels += 40; // about 2,400 px/s at 60 Hz
        if (pixels > bench.list->position()->maxScrollExtent()) pixels = 0;
        bench.frame(pixels);
        built += bench.list->rowsBuiltInLastLayout();
        ++frames;
    }
    state.counters["rows_built_per_frame"] = built / double(frames);
}
BENCHMARK(BM_ListFling)->Unit(benchmark::kMicrosecond);

void BM_ListJump(benchmark::State& state) {
    ListBench bench;
    std::mt19937 random(5000);
    double built = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        std::uniform_real_distribution<double> at(0, bench.list->position()->maxScrollExtent());
        bench.frame(at(random));
        built += bench.list->rowsBuiltInLastLayout();
        ++frames;
    }
    state.counters["rows_built_per_frame"] = built / double(frames);
}
BENCHMARK(BM_ListJump)->Unit(benchmark::kMicrosecond);

} // namespace
