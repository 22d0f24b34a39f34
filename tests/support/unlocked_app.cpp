#include "support/unlocked_app.h"

#include "core/auth.h"
#include "core/crypto/encryption.h"
#include "core/storage/database.h"
#include "corvane_app.h"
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
        AuthService auth(db);
        auth.initialize_master_password(MASTER);
    }
    add_records(records);
    app_ = std::make_unique<CorvaneApp>(g_argc, g_argv);
    app_->login_view()->pass_input()->setText(MASTER);
    app_->login_view()->handle_action();
    exposed_ = QTest::qWaitForWindowExposed(app_->main_stack());
}

UnlockedApp::~UnlockedApp() {
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(old_cwd_);
}

bool UnlockedApp::ok() const {
    return app_ && app_->main_window() && exposed_;
}

void UnlockedApp::add_records(const QList<Record>& records) const {
    DatabaseService db;
    AuthService auth(db);
    // A login of its own, once for all records: the program's session key is not handed out.
    if (records.isEmpty() || !auth.login(MASTER))
        return;
    for (const Record& record : records)
        db.add_vault_item(*auth.current_user_id(), record.title, record.username,
                          EncryptionService::encrypt(record.password, auth.get_session_key()),
                          EncryptionService::encrypt(QStringLiteral("note"), auth.get_session_key()));
}
