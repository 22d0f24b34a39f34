/*
 * Builds a vault in a temporary working directory, starts the program on it and unlocks it through
 * the login view. The directory is changed first because the database services here are opened
 * without a path, and the owner and the records are written before the program starts. If the
 * directory cannot be made or entered, no program is created and ok() stays false.
 */
#include "support/unlocked_app.h"

#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/cheap_owner.h"
#include "support/unlocked_vault.h"
#include "ui/login_view.h"
#include "ui/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Qt needs argc and argv to stay valid for as long as the application object exists, so they are
// not locals of the constructor.
int g_argc = 1;
char g_name[] = "unlocked_app";
char* g_argv[] = {g_name, nullptr};

} // namespace

const QString UnlockedApp::MASTER = QStringLiteral("correct horse battery");

UnlockedApp::UnlockedApp(const QList<Record>& records)
    : old_cwd_(QDir::currentPath()), dir_(std::make_unique<QTemporaryDir>()) {
    if (!dir_->isValid() || !QDir::setCurrent(dir_->path()))
        return;
    {
        DatabaseService db;
        CheapOwner::create(db, MASTER);
    }
    add_records(records);
    app_ = std::make_unique<CorvaneApp>(g_argc, g_argv);
    app_->login_view()->pass_input()->setText(MASTER);
    app_->login_view()->handle_action();
    // The password is checked beside the window; the main window follows when it verifies.
    exposed_ = QTest::qWaitFor([this] { return app_->main_window() != nullptr; }, 60000) &&
               QTest::qWaitForWindowExposed(app_->main_stack());
}

UnlockedApp::~UnlockedApp() {
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Leaves the temporary directory before dir_, which is destroyed after this body, removes it.
    QDir::setCurrent(old_cwd_);
}

bool UnlockedApp::ok() const {
    return app_ && app_->main_window() && exposed_;
}

void UnlockedApp::add_records(const QList<Record>& records) const {
    if (records.isEmpty())
        return;
    DatabaseService db;
    AuthService auth(db);
    // An unlock of its own, once for all records: the program's vault is not handed out.
    const std::unique_ptr<Vault> vault = auth.unlock(MASTER);
    if (!vault)
        return;
    std::vector<PlainCredential> credentials;
    for (const Record& record : records)
        credentials.push_back(plain(record.title, record.username, record.password, QStringLiteral("note")));
    vault->add(credentials);
}
