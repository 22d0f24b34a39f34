#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QListWidget;

// The small window in which the person picks the credential to type when several fit the window
// they came from: keyboard first, the first line chosen, arrows move, Return types, Escape
// cancels; a double click types too. It stays above other windows, so that it shows while the
// vault window is minimised.
class AutoTypeChooser : public QDialog {
    Q_OBJECT

public:
    AutoTypeChooser(const QString& window_title, const QStringList& lines, QWidget* parent = nullptr);

    // The index of the line chosen; nullopt when cancelled.
    // activate brings the shown window forward with the focus.
    static std::optional<int> choose(const QString& window_title, const QStringList& lines,
                                     const std::function<void(QWidget*)>& activate);

    QListWidget* list() const { return list_; }

private:
    QListWidget* list_ = nullptr;
};
