/*
 * Checks reading QR codes against pictures made by the separate program qrencode, so writer and
 * reader share no code. _encoded() draws a text into a numbered PNG in a temporary directory, and
 * read_file() must give back exactly that text. The failing cases expect a QrCodeError and check
 * its wording, since reading has no other way here to say that it found nothing.
 */
#include "platform/qr_code_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Compared as the start of the message, so the reader may add more after it.
const QString NO_CODE = QStringLiteral("No QR code was found in the picture");

} // namespace

class TestQrCodeReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reads_the_key_from_a_picture_file_data();
    void reads_the_key_from_a_picture_file();
    void a_picture_without_a_code_says_so_data();
    void a_picture_without_a_code_says_so();
    void a_file_that_is_no_picture_is_named();

private:
    // A PNG of the text as Debian's qrencode draws it.
    QString _encoded(const QString& text, const QStringList& options = {});

    QTemporaryDir dir_;
    // Numbers the pictures code0.png, code1.png and so on, so no row reads a file left by an
    // earlier one.
    int made_ = 0;
};

void TestQrCodeReader::initTestCase() {
    // A failure in initTestCase() keeps Qt Test from running the tests below, which all need the
    // directory or the program.
    QVERIFY(dir_.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("qrencode")).isEmpty(),
             "qrencode is not installed (tools/install.sh --test)");
}

QString TestQrCodeReader::_encoded(const QString& text, const QStringList& options) {
    const QString path = dir_.filePath(QStringLiteral("code%1.png").arg(made_++));
    QProcess qrencode;
    // The arguments go to the program without a shell, so the & and % in a key URI arrive
    // unchanged.
    qrencode.start(QStringLiteral("qrencode"), QStringList(options) << QStringLiteral("-o") << path << text);
    // A program that cannot start or takes over 30 seconds gives an empty path, like one that
    // exits with an error; the caller checks for it.
    if (!qrencode.waitForFinished(30000) || qrencode.exitCode() != 0)
        return {};
    return path;
}

void TestQrCodeReader::reads_the_key_from_a_picture_file_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("options");
    const QString key = QStringLiteral("otpauth://totp/ACME%20Co:john.doe@email.com?secret="
                                       "HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ&issuer=ACME%20Co&algorithm=SHA256&digits=8");
    QTest::newRow("key URI, qrencode's defaults") << key << QStringList();
    QTest::newRow("key URI, small modules, high error correction")
        << key << QStringList{QStringLiteral("-s"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("H")};
    QTest::newRow("key URI, large modules, no margin")
        << key << QStringList{QStringLiteral("-s"), QStringLiteral("12"), QStringLiteral("-m"), QStringLiteral("0")};
    // The escapes must come back as they stand: %C3%A4 is the two UTF-8 bytes of one letter, and
    // the reader is not to decode them.
    QTest::newRow("UTF-8 in the label") << QStringLiteral(
                                               "otpauth://totp/B%C3%A4ckerei:j%C3%BCrgen?secret=JBFHX9CSUMMI2IFV")
                                        << QStringList();
    QTest::newRow("bare secret") << QStringLiteral("JBFHX9CSUMMI2IFV") << QStringList();
}

void TestQrCodeReader::reads_the_key_from_a_picture_file() {
    QFETCH(QString, text);
    QFETCH(QStringList, options);
    const QString path = _encoded(text, options);
    QVERIFY(!path.isEmpty());
    QCOMPARE(QrCodeReader::read_file(path), text);
}

void TestQrCodeReader::a_picture_without_a_code_says_so_data() {
    QTest::addColumn<QImage>("image");
    QImage white(300, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage drawing = white.copy();
    {
        // The inner block ends the painter before the image is copied into a data row.
        QPainter painter(&drawing);
        painter.fillRect(40, 40, 100, 100, Qt::black);
        painter.drawText(20, 200, QStringLiteral("otpauth://totp/a?secret=JBFHX9CSUMMI2IFV"));
    }
    QTest::newRow("white") << white;
    QTest::newRow("a square and the key as text") << drawing;
    QTest::newRow("null picture") << QImage();
}

void TestQrCodeReader::a_picture_without_a_code_says_so() {
    QFETCH(QImage, image);
    try {
        QrCodeReader::read(image);
        QFAIL("read a code");
    } catch (const QrCodeError& error) {
        QVERIFY2(QString::fromStdString(error.what()).startsWith(NO_CODE), error.what());
    }
}

void TestQrCodeReader::a_file_that_is_no_picture_is_named() {
    // The name says PNG but the content is plain text, so the extension alone must not pass it as
    // a picture. The loop also tries a file that does not exist.
    const QString path = dir_.filePath(QStringLiteral("notes.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture\n");
    file.close();
    for (const QString& name : {path, dir_.filePath(QStringLiteral("missing.png"))}) {
        try {
            QrCodeReader::read_file(name);
            QFAIL("read a code");
        } catch (const QrCodeError& error) {
            const QString message = QString::fromStdString(error.what());
            QVERIFY2(message.contains(QFileInfo(name).fileName()) && message.contains(QStringLiteral("picture")),
                     error.what());
        }
    }
}

// Drawing text in the data above needs the GUI application that this macro creates.
QTEST_MAIN(TestQrCodeReader)
#include "test_qr_code_reader.moc"
