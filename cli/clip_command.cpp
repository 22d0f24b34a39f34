#include "cli/clip_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "cli/sign_in_fields.h"
#include "core/crypto/secret_string.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "platform/clipboard_service.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <utility>

#include <stdexcept>

namespace {

int g_wake[2] = {-1, -1};

void wake(int) {
    const char byte = 1;
    // Only async-signal-safe calls here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(g_wake[1], &byte, 1);
}

// Ends the wait when SIGINT, SIGTERM or SIGHUP arrives, so that the clipboard is cleared before
// the program goes instead of the signal ending it with the password still on the clipboard.
class EarlyEnd {
public:
    explicit EarlyEnd(QEventLoop& loop) {
        if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, wake);
    }
    ~EarlyEnd() {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_DFL);
        notifier_.reset();
        for (int& fd : g_wake)
            if (fd >= 0)
                ::close(std::exchange(fd, -1));
    }
    EarlyEnd(const EarlyEnd&) = delete;
    EarlyEnd& operator=(const EarlyEnd&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

ClipCommand::ClipCommand()
    : Command(QStringLiteral("clip"), QStringLiteral("ENTRY [SECONDS]"),
              QStringLiteral("Copy a password (or its one-time code) and clear it after SECONDS (default 10).")) {}

void ClipCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("ENTRY"), QStringLiteral("The credential's id or service."));
    parser.addPositionalArgument(QStringLiteral("SECONDS"),
                                 QStringLiteral("How long it stays on the clipboard (1 to 300)."));
    parser.addOption({{QStringLiteral("u"), QStringLiteral("username")},
                      QStringLiteral("Choose among credentials of the same service."),
                      QStringLiteral("U")});
    parser.addOption({{QStringLiteral("t"), QStringLiteral("totp")}, QStringLiteral("Copy the one-time code.")});
}

int ClipCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty() || arguments.size() > 2)
        throw UsageError("usage: corvane-cli clip ENTRY [SECONDS]");
    int seconds = DEFAULT_SECONDS;
    if (arguments.size() == 2) {
        bool ok = false;
        seconds = arguments[1].toInt(&ok);
        if (!ok || seconds < 1 || seconds > 300)
            throw UsageError("SECONDS takes a whole number from 1 to 300");
    }
    // Checked before the master password is asked for: without a display there is nothing to do.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error(
            "copying needs a graphical session (an X11 or Wayland display), and none is reachable; "
            "use show --show-password or totp instead");

    Vault& vault = session.unlock();
    const VaultItem item = session.find(arguments.front(), username_option(parser));
    SecretString secret;
    if (parser.isSet(QStringLiteral("totp"))) {
        const std::optional<SignInFields::Code> code = SignInFields::code_of(vault, item);
        if (!code)
            throw std::runtime_error("this credential has no one-time code");
        secret = SecretString(code->code);
    } else {
        std::optional<SecretString> password = vault.password_of(item);
        if (!password)
            throw std::runtime_error("the password of this credential cannot be decrypted");
        secret = std::move(*password);
    }
    ClipboardService::copy(secret.text(), seconds);
    secret.wipe();
    session.terminal().err(
        QStringLiteral("Copied the %1 of \"%2\"; it is cleared in %3 s (Ctrl+C clears it now).\n")
            .arg(parser.isSet(QStringLiteral("totp")) ? QStringLiteral("one-time code") : QStringLiteral("password"))
            .arg(SafeText::line(item.title))
            .arg(seconds));
    // The copy's own timer clears it; the program stays for as long, since the text is served
    // from here, and a moment more for the clear to reach the clipboard. Ctrl+C or a kill ends
    // the wait early and clears it then.
    QEventLoop wait;
    QTimer::singleShot(seconds * 1000 + 200, &wait, &QEventLoop::quit);
    const EarlyEnd early(wait);
    wait.exec();
    ClipboardService::clear_if_ours();
    return SUCCESS;
}
