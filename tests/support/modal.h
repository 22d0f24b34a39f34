#pragma once

#include <QString>

#include <QList>

#include <deque>
#include <functional>
#include <memory>

class QMenu;
class QProgressDialog;
class QWidget;
class QMessageBox;
class QTimer;

// Modal boxes and dialogs run their own event loop. These helpers answer the next modal widget
// from inside that loop: arm one before the call that opens it.
namespace Modal {

// Calls action with the next widget that becomes QApplication::activeModalWidget() and is not
// already modal when arming, nor a busy bar (polled every 10 ms for up to timeout_ms, not
// counting the time a busy bar shows).
void answer(std::function<void(QWidget*)> action, int timeout_ms = 5000);
// The same for the next busy bar, which answer passes over.
void answer_busy(std::function<void(QProgressDialog*)> action, int timeout_ms = 5000);

// Menus are popups, not modal widgets: calls action with the next one that becomes
// QApplication::activePopupWidget() (polled every 10 ms for up to timeout_ms).
void answer_menu(std::function<void(QMenu*)> action, int timeout_ms = 3000);

// Records title, text and icon of the next QMessageBox, then presses the button with the given
// standard role (QMessageBox::StandardButton value; 0 presses the default/escape button).
struct BoxSeen {
    bool seen = false;
    QString title;
    QString text;
    int icon = 0;
    QString style_sheet;
    // Qt::TextFormat of the box's text: only Qt::PlainText shows a text exactly as it is.
    int text_format = 0;
};
void answer_box(BoxSeen* seen, int standard_button = 0, int timeout_ms = 5000);

// Answers the modal windows that open one after another, each with its own answer.
using Answer = std::function<void(QWidget*)>;
void answer_in_turn(std::deque<Answer> answers, int timeout_ms = 5000);
// Answers: a file dialog picks path; a box gets button pressed (and is recorded in seen). Any
// other window that comes instead is closed.
Answer choose_file(const QString& path);
Answer press(int standard_button, BoxSeen* seen = nullptr);

// For as long as it lives, answers every QMessageBox that becomes the active modal widget (with
// the given standard buttons in turn, then with its default/escape button) and records it. Unlike
// answer_box it also shows that no box came, and it stops watching when it goes out of scope, so
// it never answers a later test's box.
class BoxLog {
public:
    explicit BoxLog(QList<int> answers = {});
    ~BoxLog();
    BoxLog(const BoxLog&) = delete;
    BoxLog& operator=(const BoxLog&) = delete;

    const QList<BoxSeen>& boxes() const { return boxes_; }
    int count() const { return int(boxes_.size()); }
    // The last box recorded; an empty record when none came.
    BoxSeen last() const { return boxes_.isEmpty() ? BoxSeen{} : boxes_.back(); }

private:
    std::unique_ptr<QTimer> timer_;
    QList<int> answers_;
    QList<BoxSeen> boxes_;
};

} // namespace Modal
