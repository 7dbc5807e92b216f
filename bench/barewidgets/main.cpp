// kelvrin-bare-widgets: the least a Qt Widgets program costs on this machine,
// the baseline scripts/measure.sh sets beside the app's memory and start-up
// figures. One small floating window like the app's panel (frameless, on top,
// shown without taking the focus) holding one label, and an idle event loop.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("Bare Qt Widgets"));
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Bare Qt Widgets")));
    window.resize(360, 120);
    window.show();
    return QApplication::exec();
}
