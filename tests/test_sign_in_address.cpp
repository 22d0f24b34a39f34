// The host of a credential's address, and which addresses may go to the browser.
#include "core/signin/sign_in_address.h"

#include <QtTest>

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, so a pair must be renamed together. Q_OBJECT in a .cpp file is why the .moc is
// included at the end.
class TestSignInAddress : public QObject {
    Q_OBJECT

private slots:
    void host_data();
    void host();
    void is_web_data();
    void is_web();
};

void TestSignInAddress::host_data() {
    // Each row must stream its values in the order and types of these columns.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::newRow("https with path") << "https://accounts.Example.com/login?x=1"
                                     << "accounts.example.com";
    QTest::newRow("port and user") << "http://me@example.com:8080/a"
                                   << "example.com";
    QTest::newRow("no scheme") << "example.com/login"
                               << "example.com";
    // By URL syntax alone, "example.com:" could pass for a scheme, so this row pins that it is
    // read as host and port.
    QTest::newRow("no scheme, port") << "example.com:8443/login"
                                     << "example.com";
    QTest::newRow("blanks around") << "  https://example.org  "
                                   << "example.org";
    // The punycode host is expected back in Unicode. Qt decodes the literal as UTF-8, so keep this
    // file in that encoding.
    QTest::newRow("international") << "https://xn--bcker-gra.example/"
                                   << "bäcker.example";
    QTest::newRow("other scheme") << "ftp://files.example.net/"
                                  << "files.example.net";
    // Without "//" there is no authority part; the text after @ belongs to the path, so the
    // expected host is empty.
    QTest::newRow("no host") << "mailto:ana@example.com"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("not an address") << "https://exa mple.com"
                                    << "";
}

void TestSignInAddress::host() {
    QFETCH(QString, address);
    QTEST(SignInAddress::host(address), "host");
}

void TestSignInAddress::is_web_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("web");
    QTest::newRow("https") << "https://example.com/" << true;
    QTest::newRow("http, upper case") << "HTTP://EXAMPLE.COM" << true;
    QTest::newRow("blanks around") << " https://example.com " << true;
    // Stricter than host(), which does find a host in an address without a scheme.
    QTest::newRow("no scheme") << "example.com" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    // The third slash already starts the path, so a matching scheme alone must not be enough.
    QTest::newRow("https without host") << "https:///path" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSignInAddress::is_web() {
    QFETCH(QString, address);
    QTEST(SignInAddress::is_web(address), "web");
}

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSignInAddress)
#include "test_sign_in_address.moc"
