#include "core/signin/sign_in_address.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// "https:", "mailto:", but not "example.com:8443", where a port follows the colon.
bool has_scheme(const QString& address) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    return scheme.match(address).hasMatch();
}

} // namespace

QString SignInAddress::host(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl url(has_scheme(trimmed) ? trimmed : QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    // Shown as the person reads it: "bäcker.example", not its "xn--" form.
    return QUrl::fromAce(url.host(QUrl::FullyEncoded).toLatin1(), QUrl::IgnoreIDNWhitelist).toLower();
}

bool SignInAddress::is_web(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !url.host().isEmpty();
}
