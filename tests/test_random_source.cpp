// A random source that fails: every operation that needs fresh randomness refuses to go on, and
// the person is told what failed in words, whether or not OpenSSL gave a reason.

// The method table is the one way to make OpenSSL's generator fail on purpose.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "core/crypto/encryption_service.h"
#include "core/crypto/random_source.h"
#include "core/quality/generator_service.h"

#include <QTest>

#include <openssl/err.h>
#include <openssl/rand.h>

#include <functional>

namespace {

bool g_give_reason = false;

int failing_bytes(unsigned char*, int) {
    if (g_give_reason)
        ERR_raise(ERR_LIB_RAND, RAND_R_ERROR_RETRIEVING_ENTROPY);
    return 0;
}

const RAND_METHOD FAILING = {nullptr, failing_bytes, nullptr, nullptr, failing_bytes, nullptr};

using Operation = std::function<void()>;

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestRandomSource : public QObject {
    Q_OBJECT

private slots:
    void failure_is_reported_in_words_data();
    void failure_is_reported_in_words();
};

void TestRandomSource::failure_is_reported_in_words_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("reason");
    const QList<QPair<const char*, Operation>> operations = {
        {"sealing a field",
         [] {
             const SecureBytes field_key(EncryptionService::KEY_LENGTH);
             EncryptionService::encrypt(QStringLiteral("secret"), &field_key);
         }},
        {"hashing a master password", [] { EncryptionService::hash_master_password(QStringLiteral("master")); }},
        {"generating a password", [] { GeneratorService::generate_password(16); }},
    };
    for (const auto& [name, operation] : operations) {
        QTest::addRow("%s, no reason given", name) << operation << false;
        QTest::addRow("%s, with OpenSSL's reason", name) << operation << true;
    }
}

void TestRandomSource::failure_is_reported_in_words() {
    QFETCH(Operation, operation);
    QFETCH(bool, reason);
    g_give_reason = reason;
    const RAND_METHOD* saved = RAND_get_rand_method();
    QCOMPARE(RAND_set_rand_method(&FAILING), 1);
    QString message;
    try {
        operation();
    } catch (const RandomSourceError& error) {
        message = QString::fromUtf8(error.what());
    }
    RAND_set_rand_method(saved);

    QVERIFY2(message.startsWith(QStringLiteral("The system's random source failed")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("error:00000000")), qPrintable(message));
    if (reason)
        QVERIFY2(message.contains(QStringLiteral("error retrieving entropy")), qPrintable(message));
    else
        QVERIFY2(message.endsWith(QStringLiteral("without giving a reason; no secret was made from it")),
                 qPrintable(message));
    // The generator works again once the source does.
    QCOMPARE(GeneratorService::generate_password(12).size(), 12);
}

QTEST_GUILESS_MAIN(TestRandomSource)
#include "test_random_source.moc"
