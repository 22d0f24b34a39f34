#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class ItemDialog;
class QDialog;
class QPushButton;
class QTableView;
class QWidget;

// Drives the program the way a person at the keyboard and mouse does: key by key and click by
// click, so every event passes the application's event filter on its way to its widget. Usable
// inside a Qt Test function and in a plain child process alike.
namespace Person {

// One key press and release per character. ASCII characters arrive as ordinary keys; others
// (surrogate pairs as one) as keys that carry only their text, as an input method delivers them.
void type(QWidget* widget, const QString& text);

// Ctrl+A in the field, then types text over the selection.
void retype(QWidget* widget, const QString& text);

// Ctrl+A and Ctrl+V in the field: replaces its text by what the clipboard holds.
void paste_over(QWidget* widget);

// A left click in the middle of the widget.
void click(QWidget* widget);

// A left double click at pos, in the order a window system delivers it: a click, then a second
// press that arrives as the double click, and its release.
void double_click(QWidget* widget, QPoint pos);

QPushButton* button_with_text(QWidget* root, const QString& text);

// Where the row's painted action button whose tooltip starts with tip ("Copy", "Edit", "Delete")
// lies in the table's viewport, as its delegate draws it; empty when the row has no such button
// or lies wholly outside the viewport.
QRect row_button(QTableView* table, int row, const QString& tip);
// A left click in the middle of that button, as a person clicks it; false, with nothing done,
// when the row shows no such button.
bool click_row_button(QTableView* table, int row, const QString& tip);
// The service texts of the table's rows, top to bottom, as a person reads them.
QStringList shown_titles(QTableView* table);

struct Credential {
    QString title;
    QString username;
    QString password;
    QString notes;
    // Long notes come from the clipboard, as a person pastes them from elsewhere.
    bool paste_notes = false;

    bool operator==(const Credential&) const = default;
};

// What the next credential dialog showed when it opened and whether it was saved. When the save
// failed and the dialog stayed open, what its fields still held then.
struct DialogSeen {
    bool seen = false;
    Credential shown;
    bool saved = false;
    bool kept_open = false;
    Credential kept;
};

// Answers the next credential dialog: records what its fields held, types the credential over
// them and clicks "Save Record"; a dialog that stays open after that is discarded. seen must
// outlive the dialog.
void fill_next_credential_dialog(const Credential& credential, DialogSeen* seen);

// Answers the next modal dialog: hands it to inspect, then clicks its button with the given text.
// A modal window that is no QDialog is closed.
void answer_next_dialog(const QString& button_text, std::function<void(QDialog*)> inspect);

} // namespace Person
