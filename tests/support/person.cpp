/*
 * Drives widgets with synthetic key and mouse events, so that input goes through their event
 * handlers rather than their setters. The small helpers type, paste and click.
 * fill_next_credential_dialog() and answer_next_dialog() arm Modal::answer() and use those helpers
 * inside the dialog's event loop, so they must be called before the dialog opens. What they find
 * comes back later, through seen or inspect.
 */
#include "support/person.h"

#include "support/modal.h"
#include "ui/item_dialog.h"
#include "ui/row_actions_delegate.h"
#include "ui/vault_table_model.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QTableView>
#include <QTest>

namespace Person {

// ASCII characters go out as key clicks, all others as an unknown key that carries its text. An
// "a" followed by one emoji is three code units but gives two events.
void type(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, char(ch.unicode()));
            continue;
        }
        QString key_text(ch);
        // Both halves of a surrogate pair travel in one event, as half a pair is no character; ++i
        // steps over the second half.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            key_text += text.at(++i);
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, key_text, Qt::NoModifier);
    }
}

// With everything selected, the first key typed replaces the old text. An empty text has no such
// key, so Backspace does the removal.
void retype(QWidget* widget, const QString& text) {
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(widget, Qt::Key_Backspace);
    else
        type(widget, text);
}

// Pastes what the clipboard holds at this moment, so the caller must fill it first.
void paste_over(QWidget* widget) {
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

void double_click(QWidget* widget, QPoint pos) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// Compares the whole label, any "&" of a shortcut included. The first match wins; null means there
// is none.
QPushButton* button_with_text(QWidget* root, const QString& text) {
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Gives the button's place in viewport coordinates, worked out from the cell's rectangle. It is
// empty when the row does not exist, is scrolled out of view or has another delegate, or when no
// tooltip starts with tip.
QRect row_button(QTableView* table, int row, const QString& tip) {
    const QModelIndex cell = table->model()->index(row, VaultTableModel::ACTIONS);
    auto* delegate = qobject_cast<RowActionsDelegate*>(table->itemDelegateForIndex(cell));
    const QRect shown = table->visualRect(cell);
    if (!delegate || !cell.isValid() || !shown.intersects(table->viewport()->rect()))
        return {};
    for (RowActionsDelegate::Button button : RowActionsDelegate::BUTTONS)
        if (RowActionsDelegate::tooltip(button).startsWith(tip))
            return RowActionsDelegate::button_rect(shown, button);
    return {};
}

bool click_row_button(QTableView* table, int row, const QString& tip) {
    const QRect button = row_button(table, row, tip);
    if (button.isEmpty())
        return false;
    // Sent to the viewport, whose coordinates the rectangle uses; on the table itself the headers
    // would shift the point.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, button.center());
    return true;
}

// Lists each row of the table's model, including rows scrolled out of view.
QStringList shown_titles(QTableView* table) {
    QStringList titles;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        titles << table->model()->index(row, VaultTableModel::SERVICE).data().toString();
    return titles;
}

namespace {

// The notes as the dialog would save them, every character as typed.
QString notes_of(const ItemDialog* dialog) {
    return dialog->get_data().notes.text();
}

} // namespace

// credential is copied into the callback, but seen is a bare pointer and must live until the
// dialog has been answered.
void fill_next_credential_dialog(const Credential& credential, DialogSeen* seen) {
    Modal::answer([credential, seen](QWidget* modal) {
        auto* dialog = qobject_cast<ItemDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        seen->seen = true;
        // Taken before the first retype(), so it holds what the dialog offered when it opened.
        seen->shown = {dialog->t_in()->text(), dialog->u_in()->text(), dialog->p_in()->text(), notes_of(dialog)};
        retype(dialog->t_in(), credential.title);
        retype(dialog->u_in(), credential.username);
        retype(dialog->p_in(), credential.password);
        if (credential.paste_notes) {
            // The notes replace what was on the clipboard and stay there afterwards.
            QGuiApplication::clipboard()->setText(credential.notes);
            paste_over(dialog->n_in());
        } else {
            retype(dialog->n_in(), credential.notes);
        }
        // Without this button nothing can be saved, so the dialog is discarded and seen->saved
        // keeps the value it had.
        QPushButton* save = button_with_text(dialog, QStringLiteral("Save Record"));
        if (!save) {
            dialog->discard();
            return;
        }
        // Saved only when the fields hold exactly what was meant, so a lost key shows as a failure.
        seen->saved = dialog->t_in()->text() == credential.title && dialog->u_in()->text() == credential.username &&
                      dialog->p_in()->text() == credential.password && notes_of(dialog) == credential.notes;
        if (!seen->saved) {
            dialog->discard();
            return;
        }
        // The click is handled before this call returns, so the dialog's visibility right after it
        // tells how the save went.
        click(save);
        // A save that failed leaves the dialog open with what was typed; then it is given up.
        if (dialog->isVisible()) {
            seen->saved = false;
            seen->kept_open = true;
            seen->kept = {dialog->t_in()->text(), dialog->u_in()->text(), dialog->p_in()->text(), notes_of(dialog),
                          credential.paste_notes};
            dialog->discard();
        }
    });
}

// inspect runs while the dialog is still open and before its button is clicked. It must hold a
// callable, since it is called without a check. A dialog that has no button labelled button_text
// is rejected.
void answer_next_dialog(const QString& button_text, std::function<void(QDialog*)> inspect) {
    Modal::answer([button_text, inspect](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        inspect(dialog);
        if (QPushButton* button = button_with_text(dialog, button_text))
            click(button);
        else
            dialog->reject();
    });
}

} // namespace Person
