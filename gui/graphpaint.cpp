/*
 * Plays a graph's recorded drawing operations into a QPainter, mapping logical units onto a target
 * box. Player walks the records once, holding the current pen, brush, font, alignment, text colour
 * and position, and gathers each run of LineTo records into one polyline that it draws when any
 * other record arrives or the records end. fittedbox and picturebox choose a box that keeps the
 * picture's aspect. playrecords wraps one Player pass in a saved painter state with a clip, and
 * paintpicture fills the background before it.
 */
#include "gui/graphpaint.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QVector>

#include "graphs/svg.h"

namespace gui {

namespace {

// The dashes of the pen styles 1..4 in logical units (the SVG twin's dash arrays).
const std::vector<double>* dashes(int style) {
    // Logical units; makePen scales them by the smaller axis scale and turns them into multiples
    // of the pen width.
    static const std::vector<double> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case 1: return &dash;
    case 2: return &dot;
    case 3: return &dashDot;
    case 4: return &dashDotDot;
    default: return nullptr;
    }
}

// The hatches of the brush fills 2..7 (horizontal, vertical, "/", "\", cross, diagonal cross),
// as the SVG twin's patterns draw them.
Qt::BrushStyle hatch(int fill) {
    switch (fill) {
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::BDiagPattern;
    case 5: return Qt::FDiagPattern;
    case 6: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
    }
}

// Text bytes are Latin-1; control characters show as blanks.
QString recordtext(const std::string& text) {
    QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : out)
        if (c.unicode() < 0x20) c = QLatin1Char(' ');
    return out;
}

class Player {
public:
    // The axis scales map logical units onto the box; width or height 0 counts as 1 so nothing
    // divides by zero. For example, an 800x800 picture in a 400x200 box gives sx_ 0.5, sy_ 0.25
    // and s_ 0.25.
    Player(QPainter& p, int width, int height, const QRectF& box)
        : p_(p), ox_(box.left()), oy_(box.top()), sx_(box.width() / std::max(width, 1)),
          sy_(box.height() / std::max(height, 1)), s_(std::min(sx_, sy_)) {
        line_.reserve(256);
        // Until a Pen record arrives, lines use a one-unit pen in colour 0 with no dashes.
        linePen_ = makePen(graphs::Pen{0, 1, 0});
        brush_ = QBrush(Qt::white);
    }

    void play(const std::vector<graphs::Record>& records) {
        using graphs::Op;
        // MoveTo and LineTo are handled before the flush below, so consecutive LineTo records keep
        // growing one polyline.
        for (const graphs::Record& r : records) {
            switch (r.op) {
            case Op::LineTo:
                if (!nullPen_) {
                    // The first LineTo of a run starts the polyline at the current position.
                    if (line_.isEmpty()) line_.append(at(cx_, cy_));
                    line_.append(at(r.a, r.b));
                }
                // The position moves even under a null pen, so the next visible line starts in the
                // right place.
                cx_ = r.a;
                cy_ = r.b;
                continue;
            case Op::MoveTo:
                flush();
                cx_ = r.a;
                cy_ = r.b;
                continue;
            default: break;
            }
            // The polyline gathered so far is drawn before any pen, brush or shape record is
            // applied, so a later Pen record cannot recolour lines already recorded.
            flush();
            switch (r.op) {
            case Op::Pen:
                linePen_ = makePen(graphs::Pen{r.a, r.b, r.colour});
                nullPen_ = r.a == graphs::penNull;
                break;
            case Op::Brush:
                if (r.a == graphs::brushNull) brush_ = QBrush(Qt::NoBrush);
                else if (r.a == graphs::brushSolid) brush_ = QBrush(recordcolour(r.colour));
                else brush_ = QBrush(recordcolour(r.colour), hatch(r.a));
                break;
            case Op::Font: font_ = graphs::Font{r.text, r.a, r.b}; fontMade_ = false; break;
            case Op::TextAlign: align_ = r.a; break;
            case Op::TextColor: textColour_ = recordcolour(r.colour); break;
            case Op::Rectangle: rectangle(r); break;
            case Op::Pixel:
                // A pixel covers one logical cell, at least one device pixel each way.
                p_.fillRect(QRectF(ox_ + r.a * sx_, oy_ + r.b * sy_, std::max(1.0, sx_), std::max(1.0, sy_)),
                            recordcolour(r.colour));
                break;
            case Op::Text: text(r); break;
            case Op::MoveTo:
            case Op::LineTo: break;
            }
        }
        flush();
    }

private:
    QPointF at(int x, int y) const { return QPointF(ox_ + x * sx_, oy_ + y * sy_); }

    QPen makePen(const graphs::Pen& pen) const {
        if (pen.style == graphs::penNull) return QPen(Qt::NoPen);
        // At least one pixel: a cosmetic pen (width 0) up to one and a half.
        const double w = std::max(pen.width, 1) * s_;
        // For example, width 1 at s_ 0.25 gives w 0.25, a cosmetic pen; width 4 at s_ 0.5 gives w
        // 2, which rounds to 2 pixels.
        const double px = w < 1.5 ? 0.0 : std::round(w);
        QPen q(recordcolour(pen.colour), px, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        if (const std::vector<double>* d = dashes(pen.style)) {
            // Qt's dashes are in pen widths.
            const double unit = std::max(px, 1.0);
            QList<qreal> pattern;
            // For example, a dash of 18 at s_ 0.5 under a cosmetic pen is 9 pen widths; no segment
            // falls below half a width.
            for (double v : *d) pattern.append(std::max(v * s_ / unit, 0.5));
            q.setDashPattern(pattern);
        }
        return q;
    }

    void usePen(const QPen& pen) {
        // penSet_ forces the first call to set the pen, whatever the painter held before.
        if (!penSet_ || p_.pen() != pen) p_.setPen(pen);
        penSet_ = true;
    }

    void flush() {
        // A lone point draws nothing; the buffer is cleared either way.
        if (line_.size() >= 2) {
            usePen(linePen_);
            p_.drawPolyline(line_.constData(), static_cast<int>(line_.size()));
        }
        line_.clear();
    }

    void rectangle(const graphs::Record& r) {
        // The corners may come in any order; the smaller coordinates give the top-left corner.
        const QPointF a = at(std::min(r.a, r.c), std::min(r.b, r.d));
        const QRectF rect(a, QSizeF(std::abs(r.c - r.a) * sx_, std::abs(r.d - r.b) * sy_));
        // Under a null pen, a rectangle is only filled, and not at all when the brush is null.
        if (nullPen_) {
            if (brush_.style() != Qt::NoBrush) p_.fillRect(rect, brush_);
            return;
        }
        usePen(linePen_);
        p_.setBrush(brush_);
        p_.drawRect(rect);
        // The brush goes back to none so that polylines drawn later are not filled.
        p_.setBrush(Qt::NoBrush);
    }

    void text(const graphs::Record& r) {
        if (font_.height <= 0 || r.text.empty()) return;
        const double pixels = font_.height * s_;
        if (pixels < 0.5) return;
        // The font is built once per Font record, sized by s_, and reused until the next one.
        if (!fontMade_) {
            QFont f(QString::fromLatin1(font_.face.data(), static_cast<qsizetype>(font_.face.size())));
            f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
            p_.setFont(f);
            fontMade_ = true;
        }
        const QString shown = recordtext(r.text);
        const int h = align_ & 6;
        double dx = 0;
        if (h != graphs::alignLeft) {
            const double width = QFontMetricsF(p_.font()).horizontalAdvance(shown);
            dx = h == graphs::alignCenter ? -width / 2 : h == graphs::alignRight ? -width : 0;
        }
        // The reference point's height on the text: its baseline, its bottom (a fifth of the
        // height below the baseline) or its top (four fifths above), in whole logical units.
        const int v = align_ & 24;
        // For example, a font 20 units high gives 0 for baseline, -4 for bottom and 16 for top, by
        // integer division.
        const int dy = v == graphs::alignBaseline ? 0
                       : v == graphs::alignBottom ? -font_.height / 5
                                                  : font_.height * 4 / 5;
        usePen(QPen(textColour_));
        const QPointF point = at(r.a, r.b);
        if (font_.escapement == 0) {
            p_.drawText(QPointF(point.x() + dx, point.y() + dy * s_), shown);
            return;
        }
        p_.save();
        p_.translate(point);
        // The escapement is in tenths of a degree; the negative angle turns text counter-clockwise
        // on a y-down painter.
        p_.rotate(-font_.escapement / 10.0);
        p_.drawText(QPointF(dx, dy * s_), shown);
        p_.restore();
    }

    QPainter& p_;
    const double ox_, oy_, sx_, sy_, s_;
    QVector<QPointF> line_;
    QPen linePen_;
    bool nullPen_ = false, penSet_ = false;
    QBrush brush_;
    graphs::Font font_;
    bool fontMade_ = false;
    int align_ = 0;
    QColor textColour_ = Qt::black;
    int cx_ = 0, cy_ = 0;
};

}  // namespace

// For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor recordcolour(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QRectF fittedbox(int width, int height, const QRectF& target) {
    if (width <= 0 || height <= 0) return target;
    // For example, 800x600 into a 400x400 target gives s 0.5 and a 400x300 box, 50 down from the
    // top.
    const double s = std::min(target.width() / width, target.height() / height);
    return QRectF(target.left() + (target.width() - width * s) / 2, target.top() + (target.height() - height * s) / 2,
                  width * s, height * s);
}

QRectF picturebox(int width, int height, QSize client) {
    int w = std::max(client.width(), 1), h = std::max(client.height(), 1);
    graphs::svgsize(graphs::Metafile{width, height, {}}, w, h);
    return fittedbox(width, height, QRectF(0, 0, w, h));
}

void playrecords(QPainter& painter, const std::vector<graphs::Record>& records, int width, int height,
                 const QRectF& box) {
    painter.save();
    // Lines stay unsmoothed while text is smoothed; the restore below undoes these hints, the clip
    // and any pen or font the player set.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The clip is intersected with any clip already set, so records that reach outside the box are
    // cut off.
    painter.setClipRect(box, Qt::IntersectClip);
    Player(painter, width, height, box).play(records);
    painter.restore();
}

void paintpicture(QPainter& painter, const graphs::Metafile& m, QSize client, const QColor& background) {
    const QRect area(QPoint(0, 0), client);
    // The background goes down first, because playrecords paints only the records.
    painter.fillRect(area, background);
    playrecords(painter, m.records, m.width, m.height, QRectF(area));
}

}  // namespace gui
