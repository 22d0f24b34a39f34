/*
 * Checks the order in which records are listed. RecordOrder::arrange() takes a count and a
 * function giving the text at a position, and returns the stored positions in display order;
 * toggle() picks the column and direction that the next arrange() uses. The tests toggle first,
 * then compare either the texts in that order or the bare positions where ties matter.
 */
#include "core/search/record_order.h"

#include <QLocale>
#include <QStringList>
#include <QTest>

#include <vector>

namespace {

// Turns the returned positions back into texts. The order is passed by reference, so what it keeps
// between calls stays in play.
QStringList arranged(RecordOrder& order, const QStringList& texts) {
    QStringList shown;
    for (std::size_t position :
         order.arrange(std::size_t(texts.size()), [&](std::size_t i) { return texts[qsizetype(i)]; }))
        shown << texts[qsizetype(position)];
    return shown;
}

} // namespace

class TestRecordOrder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sorts_as_people_read_data();
    void sorts_as_people_read();
    void clicks_turn_the_order_around();
    void equal_names_keep_their_stored_order();
    void keys_kept_from_last_time_still_sort_right();
};

void TestRecordOrder::initTestCase() {
    // The person's language decides; these cases are English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestRecordOrder::sorts_as_people_read_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("ascending");

    QTest::newRow("case does not matter")
        << QStringList{"banana", "Cherry", "apple", "Banana2"} << QStringList{"apple", "banana", "Banana2", "Cherry"};
    // Accented letters sort with their base: "Éa" comes before "eagle" as "ea" does before "eag".
    // "zoe" and "Zoë" are not a tie, since they swap places from the stored order.
    QTest::newRow("accents sort with their letter")
        << QStringList{"zebra", "Émile", "eagle", "Éa", "ärger", "Zoë", "zoe"}
        << QStringList{"ärger", "Éa", "eagle", "Émile", "zebra", "zoe", "Zoë"};
    // Compared character by character, "Site 10" would come before "Site 2".
    QTest::newRow("numbers by value") << QStringList{"Site 10", "Site 2", "Site 1"}
                                      << QStringList{"Site 1", "Site 2", "Site 10"};
    QTest::newRow("empty first") << QStringList{"b", "", "a"} << QStringList{"", "a", "b"};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
}

void TestRecordOrder::sorts_as_people_read() {
    QFETCH(QStringList, stored);
    QFETCH(QStringList, ascending);
    RecordOrder order;
    QCOMPARE(arranged(order, stored), stored);
    order.toggle(RecordOrder::Column::Service);
    QCOMPARE(arranged(order, stored), ascending);
    order.toggle(RecordOrder::Column::Service);
    // An exact reversal is right only because no row holds texts that compare equal; ties keep
    // their stored order in both directions.
    QStringList descending(ascending.rbegin(), ascending.rend());
    QCOMPARE(arranged(order, stored), descending);
}

void TestRecordOrder::clicks_turn_the_order_around() {
    RecordOrder order;
    QCOMPARE(order.column(), RecordOrder::Column::Stored);
    order.toggle(RecordOrder::Column::Account);
    QCOMPARE(order.column(), RecordOrder::Column::Account);
    QCOMPARE(order.direction(), Qt::AscendingOrder);
    order.toggle(RecordOrder::Column::Account);
    QCOMPARE(order.direction(), Qt::DescendingOrder);
    // Another column starts ascending again.
    order.toggle(RecordOrder::Column::Service);
    QCOMPARE(order.column(), RecordOrder::Column::Service);
    QCOMPARE(order.direction(), Qt::AscendingOrder);
}

void TestRecordOrder::equal_names_keep_their_stored_order() {
    // Texts that compare equal apart from case: positions 1, 3 and 4 hold "mail" in some case.
    const QStringList stored{"zz", "Mail", "aa", "MAIL", "mail"};
    RecordOrder order;
    order.toggle(RecordOrder::Column::Service);
    const auto rank = [&] {
        return order.arrange(std::size_t(stored.size()), [&](std::size_t i) { return stored[qsizetype(i)]; });
    };
    QCOMPARE(rank(), (std::vector<std::size_t>{2, 1, 3, 4, 0}));
    order.toggle(RecordOrder::Column::Service);
    // Only the groups turn around. Reversing the ascending result outright would give 0, 4, 3, 1,
    // 2, with the three equal names backwards.
    QCOMPARE(rank(), (std::vector<std::size_t>{0, 1, 3, 4, 2}));
}

void TestRecordOrder::keys_kept_from_last_time_still_sort_right() {
    RecordOrder order;
    order.toggle(RecordOrder::Column::Service);
    QCOMPARE(arranged(order, {"b", "c", "a"}), QStringList({"a", "b", "c"}));
    // A record renamed, one added, one gone: the kept keys must not leave old places behind.
    QCOMPARE(arranged(order, {"b", "0", "d", "aa"}), QStringList({"0", "aa", "b", "d"}));
    // With two texts left, positions 2 and 3 from the last call must not be returned.
    QCOMPARE(arranged(order, {"c", "b"}), QStringList({"b", "c"}));
}

QTEST_APPLESS_MAIN(TestRecordOrder)
#include "test_record_order.moc"
