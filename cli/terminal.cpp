#include "cli/terminal.h"

#include "core/storage/utf8.h"

#include <QByteArray>

#include <openssl/crypto.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

void write_to(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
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

// Restores the terminal's echo on every path out, an exception included.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff() {
        if (active_)
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

} // namespace

void Terminal::out(const QString& text) const {
    write_to(stdout, text);
}

void Terminal::err(const QString& text) const {
    write_to(stderr, text);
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
