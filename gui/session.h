// The start of jexw: the platform of the windows installed, then the start of the system as
// jex makes it (switches, settings, the start-directory dialog, named groups, jex.cfg), the
// window drawn from what the settings say.
#pragma once

class QString;
class QWidget;

namespace platform {
class QtPlatform;
}

namespace gui {

class MainWindow;

// False when the folder's workspace is in use by another session (already said).
// `dialogs`: whether a person can answer boxes and dialogs (not on the offscreen platform).
bool startsession(MainWindow& window, platform::QtPlatform& platform, bool dialogs);
// Puts the console platform back (the window is going).
void endsession();

// With a folder, every window and dialog writes a PNG of itself there when it is shown or
// redrawn, named by its caption and a counter.
void installsnapshots(const QString& folder);
// A window redrawn with new content: its picture again (when snapshots are on).
void snapshot(QWidget* window);

}  // namespace gui
