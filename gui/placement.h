// Where jexw's top-level windows stand on the desktop. A placement is the window's outer
// frame (the frame the window manager draws included), measured the same way when it is
// remembered and when it is given back, so that a window comes back exactly where it was left.
// The work area is the screen's available part (the screen less the desktop's panels), which
// the session hands to the system's placement rules.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace gui {

// The work area of the screen the program shows on, as the session took it.
QRect workarea();
// Takes the work area and the screen's size from the screen a window shows on (the primary
// screen without one) and hands them to the system's placement rules.
void usescreenof(const QWidget* window);

// The outer frame of a top-level window: its own rectangle with the window manager's frame
// around it (none while it has none).
QRect outerframe(const QWidget* window);
// Places a top-level window by its outer frame. The frame the window manager draws is known
// once a window has been shown; before that the frame of a window shown earlier stands in
// for it, and the window is placed again when its own frame is known.
void placeframe(QWidget* window, const QRect& frame);
// True while a window placed before its frame was known waits to be placed again.
bool framepending(const QWidget* window);
// The frame a window is given: that of the window itself when known, else the last one seen;
// none for a window that draws its own border (Qt::FramelessWindowHint).
QMargins framemargins(const QWidget* window);
// The frame the toolkit reports around a window as one the window manager draws: none while a
// side is negative. Before the window manager has said how it frames a window, the toolkit
// measures the window against the frame window it was put in, and openbox makes that 1 x 1
// before it gives it its size: a loaded machine lets the toolkit measure it then.
QMargins drawnframe(const QMargins& reported);

// The frames the window manager gives a window are watched from now on (placeframe watches
// the windows it places). The frame of a maximised window is not that of its normal state
// (openbox drops the borders), and the frame and the state the toolkit reports do not change
// together: the window manager may frame a window maximised before the window is told of its
// state, and back from maximised it keeps the maximised frame until the window manager has
// framed it anew. A frame counts as that of the state the window is in only when it is not the
// other state's, and takes the place of one known for that state only when the other state's
// is known too.
void watchframes(QWidget* window);
// The frame of the window's normal state: the one seen on it, else the last one seen on any
// window in its normal state.
QMargins normalmargins(const QWidget* window);
// True while a window back from maximised still has the frame of its maximised state.
bool maximisedframe(const QWidget* window);
// The outer frame of a window in its normal state: its own when it is in it, else (maximised,
// minimised) the place it had before, within the frame of its normal state.
QRect normalframe(const QWidget* window);

// A rectangle moved into an area, and first made no larger than the area.
QRect inside(QRect r, const QRect& area);
// Keeps a shown top-level window's outer frame wholly inside the work area.
void keepinside(QWidget* window);

}  // namespace gui
