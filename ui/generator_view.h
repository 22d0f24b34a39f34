#pragma once

#include <QString>
#include <QWidget>

class AuthService;
class DatabaseService;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QResizeEvent;
class QSlider;

// The password generator screen: one random password at a time from a length and four character
// classes, its strength as a word and a coloured bar, and a copy button.
class GeneratorView : public QWidget {
    Q_OBJECT

public:
    GeneratorView(AuthService& auth_service, DatabaseService& db_service, QWidget* parent = nullptr);

    QLineEdit* password_display() const { return password_display_; }
    QLabel* strength_label() const { return strength_label_; }
    QFrame* strength_container() const { return strength_container_; }
    QFrame* strength_bar() const { return strength_bar_; }
    QLabel* length_label() const { return length_label_; }
    QSlider* length_slider() const { return length_slider_; }
    QCheckBox* cb_upper() const { return cb_upper_; }
    QCheckBox* cb_lower() const { return cb_lower_; }
    QCheckBox* cb_digits() const { return cb_digits_; }
    QCheckBox* cb_symbols() const { return cb_symbols_; }

    // Wipes the generated password: for the lock, after which the screen is never shown again.
    void clear_session();

public slots:
    void on_length_change(int v);
    void generate();
    void copy_to_clipboard();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void init_ui();
    // Sets the bar's width from the track's width and the rating shown.
    void _fit_bar();

    // Kept for the screen's lifetime like every screen's services; the generator calls neither.
    AuthService& auth_;
    DatabaseService& db_;

    QLineEdit* password_display_ = nullptr;
    QLabel* strength_label_ = nullptr;
    QFrame* strength_container_ = nullptr;
    QFrame* strength_bar_ = nullptr;
    QLabel* length_label_ = nullptr;
    QSlider* length_slider_ = nullptr;
    QCheckBox* cb_upper_ = nullptr;
    QCheckBox* cb_lower_ = nullptr;
    QCheckBox* cb_digits_ = nullptr;
    QCheckBox* cb_symbols_ = nullptr;
    QString rating_;
};
