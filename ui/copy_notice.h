#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QTimer;

// A line inside the window that says what was just copied and, for a password, when the
// clipboard clears it, counting down. It never takes the focus nor waits for an answer, so the
// next key goes where the person was and a paste elsewhere can follow at once. It keeps its
// height when empty, so nothing moves when it speaks.
class CopyNotice : public QLabel {
    Q_OBJECT

public:
    // How long the word about a copied account name stays; it is not cleared, so nothing counts.
    static constexpr int ACCOUNT_NOTICE_MS = 5000;

    explicit CopyNotice(QWidget* parent = nullptr);

    // "Password of GitHub copied — clears in 30 s", counting down to the clear; silent again once
    // the clear is due or the clipboard holds something else.
    void password_copied(const QString& service, qint64 clear_seconds);
    // The same for a one-time code, which is cleared like a password.
    void code_copied(const QString& service, qint64 clear_seconds);
    // "Account of GitHub copied", for a few seconds.
    void account_copied(const QString& service);
    // Says nothing.
    void clear_notice();

    // Whole seconds until the clear of the password announced; 0 when none is counted.
    qint64 seconds_left() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // A password, or a one-time code when code is true.
    void _count_down(bool code, const QString& service, qint64 clear_seconds);
    void _tick();
    void _clipboard_changed();
    // The service as the notice names it: the start of a long name.
    static QString _shown_name(const QString& service);

    QTimer* tick_ = nullptr;
    QTimer* fade_ = nullptr;
    QElapsedTimer since_copy_;
    qint64 clear_ms_ = 0;
    QString shown_service_;
    // What the countdown is about: "Password" or "One-time code".
    bool shown_code_ = false;
};
