#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// A private X display (Xvfb on a display number of its own) with a window manager (openbox), for
// tests that drive a program as a person's keyboard does: xdotool's keys go to whichever window
// and widget has the focus, so a focus fault shows. Both servers end with the object.
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // False when Xvfb, openbox or xdotool is missing or does not come up; why() says which.
    bool start();
    const QString& why() const { return why_; }
    // ":N".
    const QString& name() const { return name_; }

    // env with this display and the X platform, for a program to be started on it.
    QProcessEnvironment environment(QProcessEnvironment env) const;

    // xdotool on this display; false when it failed.
    bool xdotool(const QStringList& arguments) const;
    // Types text into the window and widget that have the focus, key by key.
    bool type(const QString& text) const;
    // Presses and releases the keys named as xdotool names them ("Return", "Tab", "ctrl+l").
    bool key(const QString& keys) const;
    // The title of the window that has the focus; empty when none has.
    QString active_window_title() const;
    // How many mapped windows have exactly this title.
    int windows_titled(const QString& title) const;

private:
    QString _run(const QString& program, const QStringList& arguments, bool* ok) const;

    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> window_manager_;
    QString name_;
    QString why_;
};
