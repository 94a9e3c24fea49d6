// The floor of the footprint run: an empty 200 × 200 frameless Qt window and nothing else. What
// Kiroa costs beyond it is what Kiroa itself adds.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Footprint Floor"));
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(200, 200);
    window.show();
    return app.exec();
}
