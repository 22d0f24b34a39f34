#include "platform/clipboard_service.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <limits>

namespace {

QClipboard* clipboard() {
    return QGuiApplication::clipboard();
}

// The pending clears are timers owned by the application object.
QList<QTimer*> pending_clears() {
    return QCoreApplication::instance()->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

class TestClipboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copies_with_hint_and_clears_after_delay();
    void leaves_other_text_data();
    void leaves_other_text();
    void different_texts_each_clear_once();
    void same_text_twice_is_not_postponed();
    void no_clear_without_positive_delay_data();
    void no_clear_without_positive_delay();
    void long_delay_neither_fires_nor_overflows_data();
    void long_delay_neither_fires_nor_overflows();

private:
    qsizetype baseline_ = 0;
};

void TestClipboard::init() {
    clipboard()->clear();
    baseline_ = pending_clears().size();
}

// Each test waits for the clears it starts, except the long-delay one, which removes its own.
void TestClipboard::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(pending_clears().size(), baseline_, 5000);
}

void TestClipboard::copies_with_hint_and_clears_after_delay() {
    QElapsedTimer since_copy;
    since_copy.start();
    ClipboardService::copy(QStringLiteral("hunter2"), 1);

    QCOMPARE(clipboard()->text(), QStringLiteral("hunter2"));
    const QMimeData* mime = clipboard()->mimeData();
    QVERIFY(mime);
    QCOMPARE(mime->data(QStringLiteral("text/plain")), QByteArray("hunter2"));
    QCOMPARE(mime->data(ClipboardService::PASSWORD_MANAGER_HINT), QByteArray("secret"));
    QCOMPARE(pending_clears().size(), baseline_ + 1);

    QTRY_COMPARE_WITH_TIMEOUT(clipboard()->text(), QString(), 3000);
    QVERIFY2(since_copy.elapsed() >= 1000, qPrintable(QString::number(since_copy.elapsed())));
}

void TestClipboard::leaves_other_text_data() {
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("replaced_by");
    QTest::newRow("other program's text") << "s3cr3t"
                                          << "shopping list";
    QTest::newRow("differs only in case") << "s3cr3t"
                                          << "S3CR3T";
    QTest::newRow("trailing space") << "s3cr3t"
                                    << "s3cr3t ";
}

void TestClipboard::leaves_other_text() {
    QFETCH(QString, copied);
    QFETCH(QString, replaced_by);
    ClipboardService::copy(copied, 1);
    clipboard()->setText(replaced_by);
    QTRY_COMPARE_WITH_TIMEOUT(pending_clears().size(), baseline_, 3000);
    QCOMPARE(clipboard()->text(), replaced_by);
}

// The first clear finds the second text and leaves it; the second clear removes it.
void TestClipboard::different_texts_each_clear_once() {
    ClipboardService::copy(QStringLiteral("first"), 1);
    QTest::qWait(400);
    ClipboardService::copy(QStringLiteral("second"), 1);
    QCOMPARE(pending_clears().size(), baseline_ + 2);

    QTRY_COMPARE_WITH_TIMEOUT(pending_clears().size(), baseline_ + 1, 3000);
    QCOMPARE(clipboard()->text(), QStringLiteral("second"));

    QTRY_COMPARE_WITH_TIMEOUT(pending_clears().size(), baseline_, 3000);
    QCOMPARE(clipboard()->text(), QString());
}

// Copying the same text again must not extend the first deadline: the clipboard is empty while
// the second clear is still pending.
void TestClipboard::same_text_twice_is_not_postponed() {
    ClipboardService::copy(QStringLiteral("same"), 1);
    QTest::qWait(400);
    ClipboardService::copy(QStringLiteral("same"), 1);

    QTRY_COMPARE_WITH_TIMEOUT(clipboard()->text(), QString(), 3000);
    QCOMPARE(pending_clears().size(), baseline_ + 1);
    clipboard()->setText(QStringLiteral("typed later"));
    QTRY_COMPARE_WITH_TIMEOUT(pending_clears().size(), baseline_, 3000);
    QCOMPARE(clipboard()->text(), QStringLiteral("typed later"));
}

void TestClipboard::no_clear_without_positive_delay_data() {
    QTest::addColumn<qint64>("delay");
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("negative") << qint64(-5);
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min();
}

void TestClipboard::no_clear_without_positive_delay() {
    QFETCH(qint64, delay);
    ClipboardService::copy(QStringLiteral("kept"), delay);
    QCOMPARE(pending_clears().size(), baseline_);
    QTest::qWait(50);
    QCOMPARE(clipboard()->text(), QStringLiteral("kept"));
}

// A delay beyond one QTimer's int milliseconds must be scheduled in full-length chunks, not
// truncated into a negative or tiny interval that would clear at once.
void TestClipboard::long_delay_neither_fires_nor_overflows_data() {
    QTest::addColumn<qint64>("delay");
    QTest::newRow("just over one timer") << qint64(2147484);
    QTest::newRow("two billion seconds") << qint64(2000000000);
    QTest::newRow("largest") << std::numeric_limits<qint64>::max();
}

void TestClipboard::long_delay_neither_fires_nor_overflows() {
    QFETCH(qint64, delay);
    ClipboardService::copy(QStringLiteral("long"), delay);
    const QList<QTimer*> timers = pending_clears();
    QCOMPARE(timers.size(), baseline_ + 1);
    QTimer* timer = timers.last();
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    // At least 24 days: the whole range of one timer, far from immediate.
    QVERIFY2(timer->interval() >= 24 * 24 * 3600 * 1000, qPrintable(QString::number(timer->interval())));

    QTest::qWait(100);
    QCOMPARE(clipboard()->text(), QStringLiteral("long"));

    // The end of one chunk, long before the deadline, must wait again instead of clearing.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QTest::qWait(20);
    QCOMPARE(pending_clears().size(), baseline_ + 1);
    QCOMPARE(clipboard()->text(), QStringLiteral("long"));
    QVERIFY(timer->isActive());
    QVERIFY(timer->interval() >= 24 * 24 * 3600 * 1000);
    delete timer;
}

QTEST_MAIN(TestClipboard)
#include "test_clipboard.moc"
