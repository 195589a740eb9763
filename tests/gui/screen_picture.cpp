// screen_picture FILE.png: a picture of the whole screen of the display (the pictures of jexw
// on a desktop, taken by the test under a real X server).
// screen_picture --ink X Y W H: how many pixels of that rectangle of the screen are not white
// (what a window draws on its white client area).
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    if (argc == 6 && std::strcmp(argv[1], "--ink") == 0) {
        const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
        if (w <= 0 || h <= 0) return 2;
        const QImage shot = screen->grabWindow(0, x, y, w, h).toImage().convertToFormat(QImage::Format_RGB32);
        long ink = 0;
        for (int r = 0; r < shot.height(); ++r)
            for (int c = 0; c < shot.width(); ++c)
                if ((shot.pixel(c, r) & 0xffffff) != 0xffffff) ++ink;
        std::printf("%ld\n", ink);
        return 0;
    }
    if (argc != 2) return 2;
    return screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
