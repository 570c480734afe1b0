/*
 * Turns path data into painter path calls in one pass, without building a token list. A cursor
 * over the string hands out commands, numbers and flags, and the main loop repeats a command for
 * as long as another number follows. The loop carries the current point, the subpath's start and
 * the last control points from one command to the next, because relative coordinates, closes and
 * smooth curves depend on them. Arcs and quadratics are converted to cubics. The first unreadable
 * piece ends the parse and keeps the path built so far.
 */
#include "vessa_ui/foundation/svg_path.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace vessa {

namespace {

// A cursor that moves forward over the text. A failed read leaves the index on the offending
// character, which is what pos() then reports as the error position.
class Reader {
public:
    explicit Reader(const QString& data) : s_(data) {}

    int pos() const { return i_; }
    bool atEnd() {
        skipSpace();
        return i_ >= s_.size();
    }
    void skipSpace() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\f'))
            ++i_;
    }
    // Takes one comma at most, so in "1,,2" the second comma makes the next number fail.
    void skipSeparator() {
        skipSpace();
        if (i_ < s_.size() && s_[i_] == ',') {
            ++i_;
            skipSpace();
        }
    }
    std::optional<QChar> command() {
        skipSpace();
        if (i_ < s_.size() && QStringLiteral("MmZzLlHhVvCcSsQqTtAa").contains(s_[i_])) return s_[i_++];
        return std::nullopt;
    }
    // Whether a number (another argument set of the current command) follows.
    bool numberAhead() {
        skipSpace();
        if (i_ >= s_.size()) return false;
        const QChar c = s_[i_];
        // Looks at the first character only: a lone "-" passes here and is then refused by
        // number().
        return c.isDigit() || c == '-' || c == '+' || c == '.';
    }
    // Reads the longest number at the cursor, so packed data splits without separators: "1-2"
    // gives 1 and -2, and "0.5.5" gives 0.5 and .5.
    std::optional<double> number() {
        skipSpace();
        const int start = i_;
        if (i_ < s_.size() && (s_[i_] == '-' || s_[i_] == '+')) ++i_;
        int digits = 0;
        while (i_ < s_.size() && s_[i_].isDigit())
            ++i_, ++digits;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            while (i_ < s_.size() && s_[i_].isDigit())
                ++i_, ++digits;
        }
        // A sign or a point without digits is no number.
        if (digits == 0) {
            i_ = start;
            return std::nullopt;
        }
        // The exponent is taken only when a digit follows; otherwise the "e" stays unread and the
        // mantissa stands alone.
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            int j = i_ + 1;
            if (j < s_.size() && (s_[j] == '-' || s_[j] == '+')) ++j;
            if (j < s_.size() && s_[j].isDigit()) {
                while (j < s_.size() && s_[j].isDigit())
                    ++j;
                i_ = j;
            }
        }
        bool ok = false;
        const double v = QStringView(s_).mid(start, i_ - start).toDouble(&ok);
        // Overflow also ends here: "1e999" has the right form but fails to convert.
        if (!ok) {
            i_ = start;
            return std::nullopt;
        }
        skipSeparator();
        return v;
    }
    // Arc flags are single characters and need no separator ("a1 1 0 00 1 1").
    std::optional<bool> flag() {
        skipSpace();
        if (i_ < s_.size() && (s_[i_] == '0' || s_[i_] == '1')) {
            const bool v = s_[i_++] == '1';
            skipSeparator();
            return v;
        }
        return std::nullopt;
    }

private:
    // A reference, so the string must outlive the reader.
    const QString& s_;
    int i_ = 0;
};

// Signed angle from u to v, from their cross and dot products, within -pi to pi. The lengths
// cancel out, so the vectors need not be normalised; (1, 0) to (0, 1) gives pi / 2.
double angleBetween(double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// The elliptical arc from the current point to `to`, as cubics of at most a quarter turn each.
void arcTo(QPainterPath& path, QPointF from, double rx, double ry, double rotationDegrees, bool largeArc,
           bool sweep, QPointF to) {
    if (from == to) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = rotationDegrees * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    // Half the chord, turned into the ellipse's own axes with the chord's midpoint as origin. The
    // centre is solved there and turned back afterwards.
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    // Radii too small to span the endpoints grow just enough.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // With both radii 5 and a horizontal chord of 20, lambda is 100 / 25 = 4, so the radii double
    // to 10 and the centre falls on the chord's midpoint.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can push num just below zero when the radii barely reach, and the clamp keeps the
    // root from becoming NaN.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses pass through both endpoints, and the sign picks one. From (10, 0) to (0, 10)
    // with radii 10 and a small arc, coef is 1 when sweep is set, which puts the centre at (0, 0);
    // without sweep it is -1 and the centre is (10, 10).
    if (largeArc == sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y() + to.y()) / 2;
    const double theta1 = angleBetween(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    // This is the shorter way round. The adjustment below adds or removes a full turn when its
    // direction disagrees with sweep.
    double delta = angleBetween((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;

    // The small slack keeps a quarter turn that rounds slightly above pi / 2 from being split in
    // two.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // Handle length on the unit circle, about 0.5523 for a quarter turn. A negative step makes it
    // negative too, so arcs in either direction share the formula below.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    // Takes a point of the unit circle to the real ellipse: scale, rotate, then move to the
    // centre.
    auto map = [&](double x, double y) {
        return QPointF(cx + rx * cosPhi * x - ry * sinPhi * y, cy + rx * sinPhi * x + ry * cosPhi * y);
    };
    double a = theta1;
    for (int i = 0; i < segments; ++i) {
        const double b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        // The last piece ends on the given endpoint itself, so rounding leaves no gap before the
        // next command.
        const QPointF end = i == segments - 1 ? to : map(cb, sb);
        path.cubicTo(map(ca - k * sa, sa + k * ca), map(cb + k * sb, sb - k * cb), end);
        a = b;
    }
}

} // namespace

SvgPathResult parseSvgPathData(const QString& data) {
    SvgPathResult result;
    QPainterPath& path = result.path;
    Reader r(data);
    QPointF current, subpathStart;
    QPointF lastCubicControl, lastQuadControl;
    // The last command carried out, in upper case; S and T reflect a control point only after a
    // curve of their own kind.
    QChar previous;
    bool open = false; // a subpath has been started and not closed
    bool closed = false;

    auto fail = [&] {
        result.ok = false;
        result.errorAt = r.pos();
        return result;
    };
    // Called once a command's arguments have all been read, so a faulty set leaves no stray move
    // in the path.
    auto ensureStart = [&] {
        // Drawing right after a close starts again from the closed subpath's start.
        if (closed) {
            path.moveTo(subpathStart);
            closed = false;
        }
    };

    while (!r.atEnd()) {
        const std::optional<QChar> cmd = r.command();
        if (!cmd) return fail();
        const QChar c = *cmd;
        const bool rel = c.isLower();
        const QChar upper = c.toUpper();
        // Data has to begin with a move. The flag stays set after a close, so "M0 0h5zl3 3" is
        // accepted.
        if (!open && upper != 'M') return fail();
        bool first = true;
        do {
            QChar effective = upper;
            // Pairs after a move are lines.
            if (upper == 'M' && !first) effective = 'L';
            // Taken anew for each argument set: "m1 1 2 2" moves to (1, 1) and then draws to (3,
            // 3). Within one set, control points and endpoint all count from the same base.
            const QPointF base = rel ? current : QPointF();
            switch (effective.unicode()) {
            case 'M': {
                auto x = r.number();
                auto y = r.number();
                if (!x || !y) return fail();
                current = base + QPointF(*x, *y);
                path.moveTo(current);
                subpathStart = current;
                open = true;
                closed = false;
                break;
            }
            case 'Z':
                path.closeSubpath();
                // Relative coordinates after a close count from here.
                current = subpathStart;
                closed = true;
                break;
            case 'L': {
                auto x = r.number();
                auto y = r.number();
                if (!x || !y) return fail();
                ensureStart();
                current = base + QPointF(*x, *y);
                path.lineTo(current);
                break;
            }
            case 'H': {
                auto x = r.number();
                if (!x) return fail();
                ensureStart();
                current.setX((rel ? current.x() : 0) + *x);
                path.lineTo(current);
                break;
            }
            case 'V': {
                auto y = r.number();
                if (!y) return fail();
                ensureStart();
                current.setY((rel ? current.y() : 0) + *y);
                path.lineTo(current);
                break;
            }
            case 'C': {
                double v[6];
                for (double& x : v) {
                    auto n = r.number();
                    if (!n) return fail();
                    x = *n;
                }
                ensureStart();
                const QPointF c1 = base + QPointF(v[0], v[1]), c2 = base + QPointF(v[2], v[3]);
                current = base + QPointF(v[4], v[5]);
                path.cubicTo(c1, c2, current);
                lastCubicControl = c2;
                break;
            }
            case 'S': {
                double v[4];
                for (double& x : v) {
                    auto n = r.number();
                    if (!n) return fail();
                    x = *n;
                }
                ensureStart();
                const bool smooth = previous == 'C' || previous == 'S';
                // Mirrors the last control point about the current point so the curves join
                // smoothly: control (4, 6) at point (5, 5) gives (6, 4).
                const QPointF c1 = smooth ? 2 * current - lastCubicControl : current;
                const QPointF c2 = base + QPointF(v[0], v[1]);
                current = base + QPointF(v[2], v[3]);
                path.cubicTo(c1, c2, current);
                lastCubicControl = c2;
                break;
            }
            case 'Q':
            case 'T': {
                QPointF q;
                if (effective == 'Q') {
                    auto x = r.number();
                    auto y = r.number();
                    if (!x || !y) return fail();
                    q = base + QPointF(*x, *y);
                } else {
                    const bool smooth = previous == 'Q' || previous == 'T';
                    q = smooth ? 2 * current - lastQuadControl : current;
                }
                auto x = r.number();
                auto y = r.number();
                if (!x || !y) return fail();
                ensureStart();
                // Each cubic control lies two thirds of the way from an endpoint to q: on one
                // axis, 0 to 6 with q at 3 gives 2 and 4.
                const QPointF end = base + QPointF(*x, *y);
                // The quadratic as the cubic it equals.
                path.cubicTo(current + (q - current) * 2.0 / 3.0, end + (q - end) * 2.0 / 3.0, end);
                // Stored for T as well, so a run of T commands keeps reflecting the derived point.
                lastQuadControl = q;
                current = end;
                break;
            }
            case 'A': {
                auto rx = r.number();
                auto ry = r.number();
                auto rotation = r.number();
                // Read as flags because number() would swallow "0011" as a single value.
                auto large = r.flag();
                auto sweep = r.flag();
                auto x = r.number();
                auto y = r.number();
                if (!rx || !ry || !rotation || !large || !sweep || !x || !y) return fail();
                ensureStart();
                const QPointF end = base + QPointF(*x, *y);
                arcTo(path, current, *rx, *ry, *rotation, *large, *sweep, end);
                current = end;
                break;
            }
            }
            previous = effective;
            // A close takes no arguments, so it never repeats; a number after it fails as an
            // unknown command.
            first = false;
        } while (upper != 'Z' && r.numberAhead());
    }
    result.errorAt = int(data.size());
    return result;
}

} // namespace vessa
