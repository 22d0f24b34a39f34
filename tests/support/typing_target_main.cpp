// A window for other programs to type into, as a browser's sign-in form: two line edits in a
// window with the given title. It tells on standard output what happens to it, one line each:
//   window ID          its X window, once shown
//   active NS | inactive   it became or stopped being the active window (NS: steady clock, ns)
//   key NS             a key press arrived
//   submitted HEX HEX  Return was pressed; the UTF-8 of both fields in hex
// "clear" on standard input empties both fields and puts the focus into the first.
// With --availability it prints instead why typing into other windows is not possible here
// ("available" when it is) and ends.
#include "platform/x11_typist.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray now() {
    return QByteArray::number(
        static_cast<qint64>(std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1)));
}

class Watcher : public QObject {
public:
    explicit Watcher(QWidget* window) : window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowActivate)
            say("active " + now());
        else if (watched == window_ && event->type() == QEvent::WindowDeactivate)
            say("inactive");
        else if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            say("key " + now());
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--availability") == 0) {
        QGuiApplication app(argc, argv);
        const QString reason = X11Typist().unavailable_reason();
        say(reason.isEmpty() ? QByteArray("available") : reason.toUtf8());
        return 0;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 2 && std::strcmp(argv[1], "--title") == 0 ? QString::fromUtf8(argv[2])
                                                                           : QStringLiteral("Typing target"));
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.resize(400, 120);

    const auto submit = [first, second] {
        say("submitted " + first->text().toUtf8().toHex() + ' ' + second->text().toUtf8().toHex());
    };
    QObject::connect(first, &QLineEdit::returnPressed, submit);
    QObject::connect(second, &QLineEdit::returnPressed, submit);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t length = read(STDIN_FILENO, line, sizeof line - 1);
        if (length <= 0) {
            input.setEnabled(false);
            return;
        }
        if (std::strncmp(line, "clear", 5) == 0) {
            first->clear();
            second->clear();
            first->setFocus();
            say("cleared");
        }
    });

    Watcher watcher(&window);
    app.installEventFilter(&watcher);
    window.show();
    first->setFocus();
    say("window " + QByteArray::number(static_cast<qulonglong>(window.winId())));
    return app.exec();
}
