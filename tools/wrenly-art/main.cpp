// Draws the mascot's expression pictures and the brand mark and writes them as WebP files:
//   wrenly_art --out app/assets/images
// The committed pictures come from this program; rerun it after changing a drawing.
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

namespace {

// Drawing code below uses fixed positions in a 512-unit square, not fractions of this value, so
// changing it alone crops the picture or leaves an empty margin instead of scaling it.
constexpr int kSide = 512;

enum class Eyes { open, wide, happy, sleepy, closed, crossed, stars, lidded, worried };
enum class Beak { closed, open, smile, small };

// One row of the table in main. Rows are filled by position, so a new field in the middle would
// shift the values of the existing rows; that is why a later field belongs at the end.
struct Look {
    const char* name;
    Eyes eyes;
    Beak beak;
    bool blush = false;
    bool sweat = false;
    bool wingsUp = false;
    bool headTilt = false;
    // Runs last in drawWrenly with the same painter, so it paints over the bird and tilts with it.
    // An empty function is skipped.
    std::function<void(QPainter&)> extra = nullptr;
    // One wing raised high beside the head, as in a wave hello.
    bool waving = false;
};

const QColor kBody(0xC0, 0x6A, 0x36);
const QColor kBodyDark(0x8F, 0x47, 0x22);
const QColor kBelly(0xF6, 0xDC, 0xBA);
const QColor kBeak(0xF4, 0xA6, 0x35);
const QColor kLegs(0xE0, 0x85, 0x38);
const QColor kInk(0x2A, 0x1B, 0x14);

// Round caps reach half the width past each endpoint: a 9-wide line ending at y 492 paints down to
// about 496.5.
QPen inkPen(double width, QColor color = kInk) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Draws one eye around its centre c. Each case sets its own pen and brush, because the painter
// keeps whatever the last shape left, and nothing is restored on return. The left flag matters
// only for the pupil offset and the worried brow.
void drawEye(QPainter& p, QPointF c, Eyes eyes, bool left) {
    switch (eyes) {
    case Eyes::open:
    case Eyes::wide: {
        const double r = eyes == Eyes::wide ? 30 : 25;
        p.setPen(inkPen(5));
        p.setBrush(Qt::white);
        p.drawEllipse(c, r, r * 1.1);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // y grows downwards, so wide eyes look slightly up and open ones slightly down. An open
        // left eye at (212, 248) gets its pupil at (217, 252).
        const QPointF pupil = c + QPointF(left ? 5 : 3, eyes == Eyes::wide ? -2 : 4);
        p.drawEllipse(pupil, r * 0.55, r * 0.62);
        p.setBrush(Qt::white);
        p.drawEllipse(pupil + QPointF(-r * 0.2, -r * 0.25), r * 0.18, r * 0.18);
        break;
    }
    case Eyes::happy: {
        QPainterPath arc;
        arc.moveTo(c + QPointF(-22, 8));
        // A quadratic curve goes only halfway to its control point: the arch peaks at y -9, not
        // -26.
        arc.quadTo(c + QPointF(0, -26), c + QPointF(22, 8));
        p.setPen(inkPen(9));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        break;
    }
    case Eyes::sleepy:
    case Eyes::closed: {
        QPainterPath arc;
        arc.moveTo(c + QPointF(-22, -4));
        // Here the control point lies below the ends, so the line sags, to y 7 at its middle.
        // Sleepy and closed differ only in the pen width.
        arc.quadTo(c + QPointF(0, 18), c + QPointF(22, -4));
        p.setPen(inkPen(eyes == Eyes::closed ? 8 : 7));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        break;
    }
    case Eyes::crossed: {
        p.setPen(inkPen(9));
        p.drawLine(c + QPointF(-17, -17), c + QPointF(17, 17));
        p.drawLine(c + QPointF(-17, 17), c + QPointF(17, -17));
        break;
    }
    case Eyes::stars: {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Ten points, 36 degrees apart, starting straight up at -90. Even ones lie on the
            // outer radius 28 and odd ones on the inner 12, which gives five tips.
            const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            const double r = i % 2 == 0 ? 28 : 12;
            const QPointF pt = c + QPointF(std::cos(a) * r, std::sin(a) * r);
            i == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        p.setPen(inkPen(4, QColor(0xB0, 0x6A, 0x00)));
        p.setBrush(QColor(0xFF, 0xC9, 0x3C));
        p.drawPath(star);
        break;
    }
    case Eyes::lidded:
    case Eyes::worried: {
        const double r = 24;
        p.setPen(inkPen(5));
        p.setBrush(Qt::white);
        p.drawEllipse(c, r, r * 1.05);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(c + QPointF(3, 7), r * 0.5, r * 0.55);
        // The upper lid comes down over the eye.
        QPainterPath lid;
        // The lid is 3 larger than the eye all round, which hides the outer half of the 5-wide
        // outline as well. Taking away the rectangle below leaves only the part above the lid
        // line.
        lid.addEllipse(c, r + 3, r * 1.05 + 3);
        QPainterPath below;
        below.addRect(QRectF(c.x() - 40, c.y() - (eyes == Eyes::lidded ? 2 : 10), 80, 60));
        p.setBrush(kBody);
        p.setPen(Qt::NoPen);
        p.drawPath(lid.subtracted(below));
        p.setPen(inkPen(6));
        // Must stay equal to the top of the rectangle above, or the lid line parts from the edge
        // of the lid.
        const double lidY = c.y() - (eyes == Eyes::lidded ? 2 : 10);
        p.drawLine(QPointF(c.x() - r, lidY), QPointF(c.x() + r, lidY));
        if (eyes == Eyes::worried) {
            // Brows raised towards the middle.
            const double dir = left ? 1 : -1;
            // The outer end is at -34 and the inner end at -46. The sign of dir mirrors this, so
            // the inner end points to the beak on both sides.
            p.drawLine(c + QPointF(-dir * 24, -34), c + QPointF(dir * 16, -46));
        }
        break;
    }
    }
}

// All cases share the outline pen and start with the beak colour; a case that changes the brush
// for the mouth must set it back before drawing more beak.
void drawBeak(QPainter& p, QPointF c, Beak beak) {
    p.setPen(inkPen(4, QColor(0xA8, 0x5E, 0x12)));
    p.setBrush(kBeak);
    switch (beak) {
    case Beak::closed:
    case Beak::small: {
        // One factor scales each offset, so the small beak keeps its shape: half-width 22 becomes
        // 17.6.
        const double s = beak == Beak::small ? 0.8 : 1.0;
        QPainterPath path;
        path.moveTo(c + QPointF(-22 * s, -8 * s));
        path.quadTo(c + QPointF(0, -16 * s), c + QPointF(22 * s, -8 * s));
        path.quadTo(c + QPointF(6 * s, 18 * s), c + QPointF(0, 22 * s));
        path.quadTo(c + QPointF(-6 * s, 18 * s), c + QPointF(-22 * s, -8 * s));
        p.drawPath(path);
        break;
    }
    case Beak::smile: {
        QPainterPath top;
        top.moveTo(c + QPointF(-24, -8));
        top.quadTo(c + QPointF(0, -18), c + QPointF(24, -8));
        top.quadTo(c + QPointF(0, 8), c + QPointF(-24, -8));
        p.drawPath(top);
        QPainterPath bottom;
        // Both edges bow downwards by different amounts, which leaves a crescent: at the centre it
        // runs from y 5 to y 14, just under the upper beak, which ends at y 0 there.
        bottom.moveTo(c + QPointF(-16, 2));
        bottom.quadTo(c + QPointF(0, 26), c + QPointF(16, 2));
        bottom.quadTo(c + QPointF(0, 8), c + QPointF(-16, 2));
        p.setBrush(QColor(0xE0, 0x6E, 0x4E));
        p.drawPath(bottom);
        break;
    }
    case Beak::open: {
        QPainterPath top;
        top.moveTo(c + QPointF(-22, -10));
        top.quadTo(c + QPointF(0, -20), c + QPointF(22, -10));
        top.lineTo(c + QPointF(0, 4));
        top.closeSubpath();
        p.drawPath(top);
        p.setBrush(QColor(0x9C, 0x3B, 0x2A));
        // The mouth goes between the two halves: it covers the tip of the upper beak, and the
        // lower beak then covers its bottom.
        p.drawEllipse(c + QPointF(0, 12), 12, 10);
        p.setBrush(kBeak);
        QPainterPath bottom;
        bottom.moveTo(c + QPointF(-16, 16));
        bottom.quadTo(c + QPointF(0, 34), c + QPointF(16, 16));
        bottom.closeSubpath();
        p.drawPath(bottom);
        break;
    }
    }
}

// The wing is drawn around its root at the origin, hanging down and to the left. Saving and
// restoring the painter keeps these transforms away from what is drawn next.
void drawWing(QPainter& p, QPointF root, double angle, bool mirrored) {
    p.save();
    p.translate(root);
    // The mirror comes before the rotation in the code, so it applies after it to the points. One
    // angle therefore gives a symmetric pair: 140 raises the tip of the left wing from (-50, 110)
    // to about (-32, -116), and that of the right wing to (32, -116).
    if (mirrored) p.scale(-1, 1);
    p.rotate(angle);
    QPainterPath wing;
    wing.moveTo(0, 0);
    wing.cubicTo(-40, 10, -70, 60, -50, 110);
    wing.cubicTo(-20, 95, 10, 60, 18, 20);
    wing.closeSubpath();
    p.setPen(inkPen(5, kBodyDark.darker(130)));
    p.setBrush(kBodyDark);
    p.drawPath(wing);
    p.setPen(inkPen(3, kBodyDark.darker(150)));
    p.drawLine(QPointF(-20, 40), QPointF(-38, 80));
    p.drawLine(QPointF(-4, 42), QPointF(-18, 84));
    p.restore();
}

// Paints from back to front: tail, legs, body, wings, face, then drop and extra. There is no other
// depth, so moving a step changes what hides what.
QImage drawWrenly(const Look& look) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill, stray colours would show around the
    // bird.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (look.headTilt) {
        // Turns the whole bird, not just the head, about a point near the feet. The transform is
        // never undone, so it holds for all that follows. The top of the body, 348 above the
        // pivot, moves about 36 to the left.
        p.translate(256, 470);
        p.rotate(-6);
        p.translate(-256, -470);
    }
    // Tail, cocked up behind the body.
    {
        QPainterPath tail;
        // Both ends of the path at the root lie inside the body ellipse, which is painted later
        // and hides the joint.
        tail.moveTo(150, 330);
        tail.cubicTo(90, 280, 60, 190, 92, 140);
        tail.cubicTo(130, 170, 175, 240, 200, 300);
        tail.closeSubpath();
        p.setPen(inkPen(6, kBodyDark.darker(130)));
        p.setBrush(kBodyDark);
        p.drawPath(tail);
        p.setPen(inkPen(3, kBody));
        p.drawLine(QPointF(100, 165), QPointF(165, 285));
    }
    // Legs.
    p.setPen(inkPen(9, kLegs));
    // The legs start at y 440, inside the body, so the body covers their upper ends.
    for (double x : {222.0, 292.0}) {
        p.drawLine(QPointF(x, 440), QPointF(x, 492));
        p.drawLine(QPointF(x, 492), QPointF(x - 16, 502));
        p.drawLine(QPointF(x, 492), QPointF(x + 16, 502));
    }
    // Body: one round egg for head and body, as wrens are.
    {
        // The gradient runs a little past the body, which spans y 122 to 462, so the end colours
        // are nearly but not fully reached.
        QLinearGradient shade(QPointF(256, 110), QPointF(256, 470));
        shade.setColorAt(0, kBody.lighter(112));
        shade.setColorAt(1, kBody.darker(112));
        p.setPen(inkPen(6, kBodyDark.darker(140)));
        p.setBrush(shade);
        p.drawEllipse(QPointF(256, 292), 162, 170);
        p.setPen(Qt::NoPen);
        p.setBrush(kBelly);
        p.drawEllipse(QPointF(264, 360), 104, 96);
        // Speckles of the back.
        p.setBrush(kBodyDark);
        // The pen is still NoPen from the belly, so the speckles have no outline.
        for (const QPointF& at : {QPointF(170, 200), QPointF(196, 172), QPointF(150, 236), QPointF(352, 188)})
            p.drawEllipse(at, 6, 4);
    }
    // Wings: folded at the sides, or raised.
    if (look.wingsUp) {
        // Raised wings win: with both flags set, waving has no effect.
        drawWing(p, QPointF(122, 300), 140, false);
        drawWing(p, QPointF(390, 300), 140, true);
    } else if (look.waving) {
        drawWing(p, QPointF(128, 300), 8, false);
        // Only the wing on the right of the picture waves; its root also sits a little higher than
        // in the folded pose.
        drawWing(p, QPointF(392, 292), 118, true);
    } else {
        drawWing(p, QPointF(128, 300), 8, false);
        drawWing(p, QPointF(384, 300), 8, true);
    }
    // Face.
    const QPointF leftEye(212, 248), rightEye(304, 248);
    if (look.blush) {
        p.setPen(Qt::NoPen);
        // The alpha of 150 lets the body colour through. The offsets mirror each other, so each
        // cheek lies outwards of its eye.
        p.setBrush(QColor(0xF2, 0x7E, 0x7E, 150));
        p.drawEllipse(leftEye + QPointF(-18, 44), 20, 12);
        p.drawEllipse(rightEye + QPointF(18, 44), 20, 12);
    }
    drawEye(p, leftEye, look.eyes, true);
    drawEye(p, rightEye, look.eyes, false);
    // x 258 is the middle between the eyes at 212 and 304; move it along with them.
    drawBeak(p, QPointF(258, 296), look.beak);
    if (look.sweat) {
        QPainterPath drop;
        drop.moveTo(372, 176);
        drop.cubicTo(360, 200, 356, 214, 372, 220);
        drop.cubicTo(388, 214, 384, 200, 372, 176);
        p.setPen(inkPen(3, QColor(0x3D, 0x8B, 0xD9)));
        p.setBrush(QColor(0xA9, 0xD8, 0xFF));
        p.drawPath(drop);
    }
    // The pen and brush are whatever the last step left, so an extra must set its own.
    if (look.extra) look.extra(p);
    return image;
}

// Each letter is a top stroke, a diagonal and a bottom stroke in a square of side s; the second is
// smaller, higher and further right, as if drifting off.
void drawSleepZ(QPainter& p) {
    p.setPen(inkPen(7, QColor(0x7A, 0x86, 0x99)));
    auto z = [&](QPointF at, double s) {
        p.drawLine(at, at + QPointF(s, 0));
        p.drawLine(at + QPointF(s, 0), at + QPointF(0, s));
        p.drawLine(at + QPointF(0, s), at + QPointF(s, s));
    };
    z(QPointF(380, 110), 30);
    z(QPointF(428, 60), 22);
}

void drawCrown(QPainter& p) {
    QPainterPath crown;
    // The base at y 150 is below the top of the body at 122, so the crown sits on the head instead
    // of floating above it.
    crown.moveTo(206, 150);
    crown.lineTo(196, 96);
    crown.lineTo(232, 124);
    crown.lineTo(256, 84);
    crown.lineTo(280, 124);
    crown.lineTo(316, 96);
    crown.lineTo(306, 150);
    crown.closeSubpath();
    p.setPen(inkPen(5, QColor(0xA8, 0x72, 0x00)));
    p.setBrush(QColor(0xFF, 0xCD, 0x3C));
    p.drawPath(crown);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0x4A, 0x5F));
    p.drawEllipse(QPointF(256, 132), 8, 8);
}

void drawParcel(QPainter& p) {
    // The centre x is 200 + 58 = 258, in line with the beak.
    const QRectF box(200, 350, 116, 92);
    p.setPen(inkPen(5, QColor(0x7A, 0x55, 0x2E)));
    p.setBrush(QColor(0xD9, 0xB0, 0x7A));
    p.drawRoundedRect(box, 8, 8);
    p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    p.drawLine(QPointF(box.left(), box.top() + 26), QPointF(box.right(), box.top() + 26));
}

void drawClock(QPainter& p) {
    const QPointF c(388, 128);
    p.setPen(inkPen(6, QColor(0x6B, 0x5B, 0x4E)));
    p.setBrush(QColor(0xFF, 0xF4, 0xE0));
    p.drawEllipse(c, 38, 38);
    // The longer hand points straight up and the shorter one down to the right, so the clock shows
    // about four.
    p.drawLine(c, c + QPointF(0, -24));
    p.drawLine(c, c + QPointF(16, 10));
}

void drawBattery(QPainter& p) {
    const QRectF body(352, 96, 84, 44);
    p.setPen(inkPen(6, QColor(0x6B, 0x5B, 0x4E)));
    p.setBrush(QColor(0xFF, 0xF4, 0xE0));
    p.drawRoundedRect(body, 8, 8);
    p.drawLine(QPointF(body.right() + 8, body.top() + 14), QPointF(body.right() + 8, body.bottom() - 14));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE2, 0x4B, 0x3C));
    // The charge is 14 wide; with the same 8 margin on both sides 68 would fit, so the battery
    // reads as about a fifth full.
    p.drawRoundedRect(QRectF(body.left() + 8, body.top() + 8, 14, body.height() - 16), 3, 3);
}

void drawSparkles(QPainter& p) {
    auto sparkle = [&](QPointF c, double r) {
        QPainterPath star;
        star.moveTo(c + QPointF(0, -r));
        // With the control point at the centre the sides curve inwards: for r 30 a side passes
        // (7.5, -7.5), where a straight one would pass (15, -15).
        star.quadTo(c, c + QPointF(r, 0));
        star.quadTo(c, c + QPointF(0, r));
        star.quadTo(c, c + QPointF(-r, 0));
        star.quadTo(c, c + QPointF(0, -r));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xC8, 0x4A));
        p.drawPath(star);
    };
    sparkle(QPointF(420, 120), 30);
    sparkle(QPointF(90, 420), 20);
    sparkle(QPointF(440, 380), 16);
}

// Three short arcs beside the raised wing: it is moving.
void drawWaveLines(QPainter& p) {
    p.setPen(inkPen(7, QColor(0xF4, 0xA6, 0x35)));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const double r = 26 + i * 20;
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so each arc
        // runs from -20 to 50 degrees. The largest radius is 66, which reaches x 496 and still
        // fits the canvas.
        p.drawArc(QRectF(QPointF(430, 176) - QPointF(r, r), QSizeF(2 * r, 2 * r)), -20 * 16, 70 * 16);
    }
}

void drawMotionLines(QPainter& p) {
    p.setPen(inkPen(6, QColor(0xF4, 0xA6, 0x35)));
    for (int i = 0; i < 3; ++i) {
        // Angles are straight up and 0.45 radians (about 26 degrees) to either side. The middle
        // line runs from y 50 to y 14 at x 256.
        const double a = -std::numbers::pi / 2 + (i - 1) * 0.45;
        const QPointF from(256 + std::cos(a) * 200, 250 + std::sin(a) * 200);
        const QPointF to(256 + std::cos(a) * 236, 250 + std::sin(a) * 236);
        p.drawLine(from, to);
    }
}

// The ring is drawn in two halves with the orb and its gloss between them; this order alone makes
// it seem to go around.
QImage drawMark() {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(256, 256);
    const double r = 170;
    // The half-width 236 exceeds the orb's radius 170, so the ring sticks out 66 on each side,
    // while its half-height 76 keeps it across the orb.
    const QRectF ring(c.x() - 236, c.y() - 76, 472, 152);
    auto drawRing = [&](bool front) {
        p.save();
        p.translate(c);
        p.rotate(-18);
        p.translate(-c);
        QPainterPath half;
        // The ring's back half passes behind the orb, its front half over it.
        half.arcMoveTo(ring, front ? 180 : 0);
        // Arcs run anticlockwise in whole degrees, unlike drawArc: from 0 the upper half is drawn,
        // from 180 the lower.
        half.arcTo(ring, front ? 180 : 0, 180);
        QPen pen(front ? QColor(0xFF, 0xE2, 0xC4) : QColor(0xD9, 0x8A, 0x5A), 22);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(half);
        p.restore();
    };
    drawRing(false);
    // The light spot is off centre by about 92, so the far rim lies 92 + 170 = 262 away, just past
    // the gradient's radius of 255, and gets the darkest colour.
    QRadialGradient orb(c + QPointF(-60, -70), r * 1.5);
    orb.setColorAt(0, QColor(0xFF, 0xD2, 0xA6));
    orb.setColorAt(0.35, QColor(0xF4, 0x77, 0x35));
    orb.setColorAt(1, QColor(0x8E, 0x2E, 0x12));
    p.setPen(Qt::NoPen);
    p.setBrush(orb);
    p.drawEllipse(c, r, r);
    // Gloss.
    QRadialGradient gloss(c + QPointF(-62, -84), 70);
    gloss.setColorAt(0, QColor(255, 255, 255, 200));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawEllipse(c + QPointF(-62, -84), 70, 52);
    drawRing(true);
    return image;
}

// Reports a written path on stdout and an error on stderr, so the output can be used as a list of
// files. It doesn't create folders; main does that first.
bool writeWebp(const QImage& image, const QString& path) {
    QImageWriter writer(path, "webp");
    writer.setQuality(92);
    if (!writer.write(image)) {
        QTextStream(stderr) << "cannot write " << path << ": " << writer.errorString() << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QGuiApplication, which picks its platform when constructed. It lets the
    // program run without a display, and a platform already set by the user is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Draws the mascot's pictures and the brand mark as WebP files.");
    parser.addHelpOption();
    parser.addOption({"out", "The images folder (default app/assets/images).", "dir", "app/assets/images"});
    // Ends the program itself on --help or an unknown option.
    parser.process(app);
    QDir out(parser.value("out"));
    // Creates the images folder too if it's missing, and succeeds if both exist. A relative path
    // counts from the working directory.
    if (!out.mkpath("wrenly-expressions")) {
        QTextStream(stderr) << "cannot create " << out.path() << "\n";
        return 1;
    }
    const Look looks[] = {
        {"guest", Eyes::open, Beak::small, false, false, false, true},
        {"free", Eyes::open, Beak::smile, true},
        {"paid", Eyes::stars, Beak::smile, true, false, true, false, drawCrown},
        {"none", Eyes::lidded, Beak::closed, false, false, false, false, drawParcel},
        {"expired", Eyes::worried, Beak::closed, false, true, false, false, drawClock},
        {"exhausted", Eyes::sleepy, Beak::open, false, true, false, false, drawBattery},
        {"disconnected", Eyes::closed, Beak::small, false, false, false, false, drawSleepZ},
        {"connecting", Eyes::wide, Beak::closed, false, false, true, false, drawMotionLines},
        {"connected", Eyes::happy, Beak::smile, true, false, true, false, drawSparkles},
        {"failed", Eyes::crossed, Beak::open, false, true},
        {"wave", Eyes::happy, Beak::smile, true, false, false, false, drawWaveLines, true},
    };
    bool ok = true;
    // The write stands before "&& ok": the other way round, one failure would skip the remaining
    // pictures. This way all are tried and any failure still shows in the exit code.
    for (const Look& look : looks)
        ok = writeWebp(drawWrenly(look),
                       out.filePath(QStringLiteral("wrenly-expressions/%1.webp").arg(look.name))) &&
             ok;
    ok = writeWebp(drawMark(), out.filePath("orbelle-mark-3d.webp")) && ok;
    return ok ? 0 : 1;
}
