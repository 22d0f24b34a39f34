#include "cli/terminal.h"

#include "cli/safe_text.h"
#include "core/storage/utf8.h"

#include <QByteArray>

#include <openssl/crypto.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

void write_bytes(FILE* stream, QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
    // The text may be a password or notes the person asked to see.
    OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

void write_to(FILE* stream, const QString& text) {
    QByteArray bytes = text.toUtf8();
    write_bytes(stream, bytes);
}

// The bytes up to the line break (which is dropped, with a CR before it), wiped after decoding.
QString decode_line(std::string& line, const QString& what) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::optional<QString> text = Utf8::decode_strict(QByteArrayView(line.data(), qsizetype(line.size())));
    OPENSSL_cleanse(line.data(), line.size());
    if (!text)
        throw std::runtime_error(QStringLiteral("the %1 is not UTF-8 text").arg(what).toStdString());
    return std::move(*text);
}

// The terminal as it was before the prompt, for the signal handlers: only async-signal-safe
// calls may use it there.
int g_quiet_fd = -1;
termios g_saved{};
termios g_quiet{};

constexpr int SIGNALS_THAT_END[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void set_handler(int signal, void (*handler)(int), struct sigaction* previous = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The read of the password goes on after a stop and a continue.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, previous);
}

// Delivers signal now with its default action. Inside its own handler the signal is blocked, and
// raised there it would only come once the handler has re-armed itself.
void raise_unblocked(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

// Ctrl+C, a kill or a closed terminal while the password is typed: echo comes back, then the
// signal does what it would have done.
void restore_and_reraise(int signal) {
    ::tcsetattr(g_quiet_fd, TCSANOW, &g_saved);
    set_handler(signal, SIG_DFL);
    raise_unblocked(signal);
}

// Ctrl+Z: echo comes back while the program is stopped and goes again when it continues.
void restore_while_stopped(int) {
    const int saved_errno = errno;
    ::tcsetattr(g_quiet_fd, TCSANOW, &g_saved);
    set_handler(SIGTSTP, SIG_DFL);
    raise_unblocked(SIGTSTP); // stops here until SIGCONT
    set_handler(SIGTSTP, restore_while_stopped);
    ::tcsetattr(g_quiet_fd, TCSANOW, &g_quiet);
    errno = saved_errno;
}

// Restores the terminal's echo on every path out: an exception, a signal, a stop.
class EchoOff {
public:
    explicit EchoOff(int fd) {
        if (::tcgetattr(fd, &g_saved) != 0)
            return;
        g_quiet = g_saved;
        g_quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_quiet.c_lflag |= ECHONL;
        g_quiet_fd = fd;
        for (std::size_t i = 0; i < std::size(SIGNALS_THAT_END); ++i)
            set_handler(SIGNALS_THAT_END[i], restore_and_reraise, &previous_[i]);
        set_handler(SIGTSTP, restore_while_stopped, &previous_stop_);
        active_ = ::tcsetattr(fd, TCSAFLUSH, &g_quiet) == 0;
    }
    ~EchoOff() {
        if (g_quiet_fd < 0)
            return;
        if (active_)
            ::tcsetattr(g_quiet_fd, TCSAFLUSH, &g_saved);
        for (std::size_t i = 0; i < std::size(SIGNALS_THAT_END); ++i)
            ::sigaction(SIGNALS_THAT_END[i], &previous_[i], nullptr);
        ::sigaction(SIGTSTP, &previous_stop_, nullptr);
        g_quiet_fd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct sigaction previous_[std::size(SIGNALS_THAT_END)] = {};
    struct sigaction previous_stop_ = {};
    bool active_ = false;
};

} // namespace

void Terminal::out(const QString& text) const {
    write_to(stdout, SafeText::block(text));
}

void Terminal::err(const QString& text) const {
    write_to(stderr, SafeText::block(text));
}

void Terminal::out_raw(const QString& text) const {
    write_to(stdout, text);
}

void Terminal::out_utf8(QByteArray bytes) const {
    write_bytes(stdout, bytes);
}

QString Terminal::read_stdin_line(const QString& what) {
    std::string line;
    // Room enough that growing never leaves a copy of a secret behind in freed memory.
    line.reserve(4096);
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty())
        throw std::runtime_error(QStringLiteral("standard input ended before the %1 was read").arg(what).toStdString());
    return decode_line(line, what);
}

bool Terminal::confirm(const QString& question) const {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const QByteArray shown = SafeText::block(question + QStringLiteral(" [y/N] ")).toUtf8();
    std::string answer;
    if (::write(fd, shown.constData(), static_cast<std::size_t>(shown.size())) >= 0) {
        char c = 0;
        while (::read(fd, &c, 1) == 1 && c != '\n' && answer.size() < 16)
            answer.push_back(c);
    }
    ::close(fd);
    const QString text = QString::fromUtf8(answer.data(), qsizetype(answer.size())).trimmed().toLower();
    return text == QLatin1String("y") || text == QLatin1String("yes");
}

QString Terminal::read_hidden(const QString& prompt) const {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw std::runtime_error("there is no terminal to read the password from; give it on standard input "
                                 "with --pw-stdin");
    std::string line;
    line.reserve(4096);
    {
        const EchoOff quiet(fd);
        const QByteArray shown = prompt.toUtf8();
        if (::write(fd, shown.constData(), static_cast<std::size_t>(shown.size())) < 0) {
            ::close(fd);
            throw std::runtime_error("cannot write to the terminal");
        }
        char c = 0;
        ssize_t got = 0;
        while ((got = ::read(fd, &c, 1)) == 1 && c != '\n')
            line.push_back(c);
        c = 0;
        if (got < 0 && line.empty()) {
            ::close(fd);
            throw std::runtime_error("cannot read from the terminal");
        }
    }
    ::close(fd);
    return decode_line(line, QStringLiteral("password"));
}
