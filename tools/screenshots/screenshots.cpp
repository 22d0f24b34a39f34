// A tour of every screen and dialog for the README: the real controller, started as main() starts
// it, on the X display named by DISPLAY, driven click by click. Run it through tools/screenshots.sh,
// which gives it a private Xvfb and a throwaway working directory (it creates vault.db there).
//
// Usage: corvane_screenshots <output directory>

#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlocked_vault.h"
#include "ui/item_dialog.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/one_time_code_field.h"
#include "ui/row_actions_delegate.h"
#include "ui/settings_view.h"
#include "ui/sign_in_fields.h"
#include "ui/translations.h"
#include "ui/vault_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>

namespace {

// Invented for the pictures; nothing here belongs to anyone.
const QString MASTER = QStringLiteral("tour-master-passphrase-42");
const QString CHANGED_ELSEWHERE = QStringLiteral("desktop-master-passphrase-7");
const Person::Credential CREDENTIALS[] = {
    {QStringLiteral("GitHub"), QStringLiteral("dev@example.org"), QStringLiteral("q7#Lw!2vR9zX$mTe"),
     QStringLiteral("2FA on the phone")},
    {QStringLiteral("Webmail"), QStringLiteral("anna.berg@example.org"), QStringLiteral("summer2024"), {}},
    {QStringLiteral("Bank of Examples"), QStringLiteral("anna.berg"), QStringLiteral("summer2024"),
     QStringLiteral("card PIN is not stored here")},
    {QStringLiteral("Café Müller Wi-Fi"), QStringLiteral("guest"), QStringLiteral("Kaffee&Kuchen-77"), {}},
};

// The address and one-time-code key of the first credentials, typed into their own fields.
const QString SIGN_IN[][2] = {
    {QStringLiteral("https://github.com/login"),
     QStringLiteral("otpauth://totp/GitHub:dev?secret=JBSWY3DPEHPK3PXP&issuer=GitHub")},
    {QStringLiteral("https://mail.example.org"), {}},
};

// A button's text as the screens show it in the language of the run.
QString text(const char* screen, const char* source) {
    return QCoreApplication::translate(screen, source);
}

class Tour {
public:
    Tour(CorvaneApp& app, QString out) : app_(app), out_(std::move(out)) {}

    // The whole tour; done() tells afterwards whether it came to its end.
    void run() {
        settle();
        shoot(QStringLiteral("dark-unlock-create"));
        LoginView* login = app_.login_view();
        Person::type(login->pass_input(), MASTER);
        Person::type(login->confirm_input(), MASTER);
        Person::click(login->btn_action());
        if (!wait_for_main())
            return fail("the vault did not unlock");

        for (const Person::Credential& credential : CREDENTIALS)
            add(credential, &credential == &CREDENTIALS[0] ? QStringLiteral("dark-credential") : QString());
        screens(QStringLiteral("dark"));

        // The light theme, right after applying it.
        app_.settings_view()->combo_theme()->setCurrentIndex(1);
        answer_box(QStringLiteral("light-saved"), QMessageBox::Ok);
        Person::click(
            Person::button_with_text(app_.settings_view(), text("SettingsView", "Apply Configuration Changes")));
        settle();
        open_record(QStringLiteral("light-credential"));
        screens(QStringLiteral("light"));

        // And after the next unlock, when every window is built under the light sheet.
        Person::click(app_.main_window()->btn_logout());
        settle();
        shoot(QStringLiteral("light-unlock"));
        Person::type(app_.login_view()->pass_input(), MASTER);
        Person::click(app_.login_view()->btn_action());
        if (!wait_for_main())
            return fail("the vault did not unlock again");
        shoot(QStringLiteral("light-vault-next-unlock"));
        done_ = true;
    }

    bool done() const { return done_; }
    bool failed() const { return failed_; }

private:
    void screens(const QString& theme) {
        MainWindow* window = app_.main_window();
        VaultView* vault = app_.vault_view();
        Person::click(window->btn_vault());
        settle();
        shoot(theme + QStringLiteral("-vault"));

        // A copy asks nothing: the window with the line under the table that says so.
        if (!Person::click_row_button(vault->table(), 0, RowActionsDelegate::tooltip(RowActionsDelegate::Button::Copy)))
            return fail("the first row shows no copy button");
        shoot(theme + QStringLiteral("-copy"));
        answer_dialog(theme + QStringLiteral("-audit"), text("VaultActions", "Got it"));
        Person::click(Person::button_with_text(vault, text("VaultView", "🛡️ Audit")));
        answer_box(theme + QStringLiteral("-delete"), QMessageBox::No);
        if (!Person::click_row_button(vault->table(), 1,
                                      RowActionsDelegate::tooltip(RowActionsDelegate::Button::Delete)))
            return fail("the second row shows no delete button");

        Person::click(window->btn_generator());
        settle();
        shoot(theme + QStringLiteral("-generator"));
        Person::click(window->btn_settings());
        settle();
        shoot(theme + QStringLiteral("-settings"));
        several_machines(theme);
    }

    // What keeping the vault on two machines shows: a credential's history, the line after a
    // conflict copy was merged, and the question when the file was replaced under the master
    // password changed on the other machine.
    void several_machines(const QString& theme) {
        Vault& vault = *app_.vault();
        const VaultItem first = vault.records().front();
        vault.update(first, plain(CREDENTIALS[0].title, CREDENTIALS[0].username, QStringLiteral("Zr4!pQ8#yL2m") + theme,
                                  CREDENTIALS[0].notes));
        Person::click(app_.main_window()->btn_vault());
        app_.vault_view()->refresh_table();
        settle();
        Modal::answer([this, theme](QWidget* modal) {
            QPushButton* history = Person::button_with_text(modal, text("ItemDialog", "History"));
            if (!history) {
                modal->close();
                return fail("the credential dialog shows no History button");
            }
            answer_dialog(theme + QStringLiteral("-history"), text("HistoryDialog", "Close"));
            Person::click(history);
            Person::click(Person::button_with_text(modal, text("ItemDialog", "Cancel")));
        });
        app_.vault_view()->on_row_double_clicked(app_.vault_view()->model()->index(0, 0));
        settle();

        // The other machine's file, left beside the vault by Syncthing.
        const QString path = app_.vault()->path();
        const QString conflict =
            QFileInfo(path).absoluteDir().filePath(QStringLiteral("vault.sync-conflict-20261221-093000-ABCDEFG.db"));
        elsewhere(conflict, [](Vault& other) {
            const VaultItem item = other.records().back();
            other.update(item, plain(item.title, item.username.value_or(QString()),
                                     QStringLiteral("Changed-on-the-desktop-1"), QString()));
        });
        if (!QTest::qWaitFor([&] { return !QFile::exists(conflict); }, 10000))
            return fail("the conflict copy was not merged");
        shoot(theme + QStringLiteral("-merged"));

        // The other machine's newer file, under the password changed there, renamed into place.
        const QString newer = path + QStringLiteral(".incoming");
        elsewhere(newer, [](Vault& other) { rekey(other, CHANGED_ELSEWHERE); });
        Modal::answer(
            [this, theme](QWidget* modal) {
                auto* question = qobject_cast<QInputDialog*>(modal);
                if (!question) {
                    std::fprintf(stderr, "screenshots: %s \"%s\" instead of the question\n",
                                 modal->metaObject()->className(), qPrintable(modal->windowTitle()));
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    if (box)
                        std::fprintf(stderr, "screenshots: %s\n", qPrintable(box->text()));
                    modal->close();
                    return fail("no question about the replaced file");
                }
                Person::type(question->findChild<QLineEdit*>(), CHANGED_ELSEWHERE);
                shoot(theme + QStringLiteral("-replaced"));
                question->accept();
            },
            15000);
        // As the sync tool does it: a complete file renamed over the vault.
        std::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData());
        if (!QTest::qWaitFor([&] { return app_.vault()->key_fits_file(); }, 30000))
            return fail("the replaced file was not opened under its password");
        settle();
        shoot(theme + QStringLiteral("-replaced-open"));
        // Back to the tour's own password for what follows.
        rekey(*app_.vault(), MASTER);
    }

    // A new master password through the vault's second step: the tour knows the current one.
    static void rekey(Vault& vault, const QString& password) {
        auto [hash, salt] = EncryptionService::hash_master_password(password);
        SecureBytes key = EncryptionService::derive_key(password, Base64::decode(salt).value());
        vault.apply_rekey(RekeyPlan{vault.master_password_hash(), std::move(hash), std::move(salt), std::move(key)});
    }

    // A copy of the vault as another machine makes it, written to path.
    void elsewhere(const QString& path, const std::function<void(Vault&)>& edit) {
        const QString copy = path + QStringLiteral(".making");
        QFile::remove(copy);
        QFile::copy(app_.vault()->path(), copy);
        {
            DatabaseService db(copy);
            AuthService auth(db);
            const std::unique_ptr<Vault> other = auth.unlock(MASTER);
            if (!other)
                return fail("the copy did not unlock");
            edit(*other);
        }
        QFile::rename(copy, path);
    }

    void add(const Person::Credential& credential, const QString& picture) {
        const std::size_t index = std::size_t(&credential - CREDENTIALS);
        Modal::answer([this, credential, picture, index](QWidget* modal) {
            auto* dialog = qobject_cast<ItemDialog*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            Person::type(dialog->t_in(), credential.title);
            Person::type(dialog->u_in(), credential.username);
            Person::type(dialog->p_in(), credential.password);
            if (index < std::size(SIGN_IN)) {
                Person::type(dialog->sign_in().url_in(), SIGN_IN[index][0]);
                Person::type(dialog->sign_in().code_field()->key_in(), SIGN_IN[index][1]);
            }
            Person::type(dialog->n_in(), credential.notes);
            if (!picture.isEmpty())
                shoot(picture);
            Person::click(Person::button_with_text(dialog, text("ItemDialog", "Save Record")));
        });
        Person::click(Person::button_with_text(app_.vault_view(), text("VaultView", "➕ Add New")));
        settle();
    }

    // The edit dialog of the first record, as a double click on its row opens it; closed with Cancel.
    void open_record(const QString& picture) {
        Person::click(app_.main_window()->btn_vault());
        settle();
        answer_dialog(picture, text("ItemDialog", "Cancel"));
        app_.vault_view()->on_row_double_clicked(app_.vault_view()->model()->index(0, 0));
        settle();
    }

    void answer_box(const QString& picture, QMessageBox::StandardButton button) {
        Modal::answer([this, picture, button](QWidget* modal) {
            shoot(picture);
            auto* box = qobject_cast<QMessageBox*>(modal);
            QAbstractButton* answer = box ? box->button(button) : nullptr;
            if (answer)
                answer->click();
            else
                modal->close();
        });
    }

    void answer_dialog(const QString& picture, const QString& button_text) {
        Modal::answer([this, picture, button_text](QWidget* modal) {
            shoot(picture);
            QPushButton* button = Person::button_with_text(modal, button_text);
            if (button)
                Person::click(button);
            else
                modal->close();
        });
    }

    bool wait_for_main() {
        return QTest::qWaitFor([this] { return app_.main_window() && app_.main_window()->isVisible(); }, 10000);
    }

    // Long enough for the window system to map, lay out and paint what was just opened.
    static void settle() { QTest::qWait(400); }

    // The window's whole area as the display shows it, dialogs lying over it included.
    void shoot(const QString& name) {
        settle();
        QWidget* window = app_.main_stack();
        const QRect area = window->geometry();
        const QPixmap picture = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString path = QDir(out_).filePath(name + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(path))
            return fail(qPrintable(QStringLiteral("could not write ") + path));
        std::printf("%s %dx%d\n", qPrintable(path), picture.width(), picture.height());
    }

    void fail(const char* why) {
        std::fprintf(stderr, "screenshots: %s\n", why);
        failed_ = true;
    }

    CorvaneApp& app_;
    QString out_;
    bool done_ = false;
    bool failed_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // In the language the environment chooses, as the installed program starts.
    const std::unique_ptr<QApplication> application = CorvaneApp::create_application(argc, argv);
    Translations translations;
    translations.install(*application, Translations::wanted_languages(QProcessEnvironment::systemEnvironment()));
    CorvaneApp app(argc, argv);
    Tour tour(app, out);
    QTimer::singleShot(0, [&] {
        tour.run();
        QCoreApplication::exit(tour.done() && !tour.failed() ? 0 : 1);
    });
    return app.run();
}
