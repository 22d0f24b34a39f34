/*
 * Checks how SettingsService loads, saves and defaults the three settings of a user in a SQLite
 * file. Before each test and each data row, init makes a new temporary file with user 1, so no
 * test sees another's rows. Tests save or load through the service, then compare its fields with
 * the raw row and with what a new instance loads. The helpers open the file themselves, apart from
 * db_, so they show what was really written. The last tests break or empty the settings table to
 * see what is reported and what is defaulted.
 */
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "support/refusing_table.h"
#include "support/settings_values.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <limits>
#include <memory>
#include <optional>

// Lets Theme travel through QVariant, which addColumn and QFETCH use for the test data.
Q_DECLARE_METATYPE(Theme)

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init();

    void saved_values_reach_the_file_and_the_next_instance();
    void values_are_kept_as_stored_data();
    void values_are_kept_as_stored();
    void stored_theme_text_is_parsed_once_data();
    void stored_theme_text_is_parsed_once();
    void theme_texts_round_trip();
    void stored_theme_without_an_owner_or_a_row_is_dark();
    void stored_theme_reports_an_unreadable_file();
    void empty_value_falls_back_to_its_default_data();
    void empty_value_falls_back_to_its_default();
    void failing_save_keeps_the_fields_data();
    void failing_save_keeps_the_fields();
    void load_error_reaches_the_builder();
    void user_without_settings_row();

private:
    // Gives lock minutes, clipboard seconds and theme as text, in that order, or an empty list
    // when the user has no row.
    QStringList stored_row(qint64 user_id) const;
    QByteArray file_content() const;
    // Uses a connection of its own that closes at the end of the statement, so no lock is left for
    // db_ to meet.
    void exec(const char* sql) const { SQLite::Database(path_.toStdString(), SQLite::OPEN_READWRITE).exec(sql); }
    // Declared before db_, so on destruction db_ goes first and its directory after it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<DatabaseService> db_;
};

void TestSettings::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath("vault.db");
    db_ = std::make_unique<DatabaseService>(path_);
    // The tests name user 1 directly, so the first id is pinned here. Creating a user also gives
    // it a settings row holding 10, 30 and dark.
    QCOMPARE(db_->create_user("hash", "salt"), qint64(1));
}

QStringList TestSettings::stored_row(qint64 user_id) const {
    SQLite::Database db(path_.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db,
                            "SELECT auto_lock_minutes, clipboard_clear_seconds, theme FROM settings WHERE user_id = ?");
    query.bind(1, static_cast<int64_t>(user_id));
    QStringList row;
    if (query.executeStep()) {
        for (int i = 0; i < 3; ++i) {
            // NULL gets a mark of its own, since it would otherwise look the same as empty text.
            row << (query.getColumn(i).isNull() ? "<null>" : QString::fromUtf8(query.getColumn(i).getText()));
        }
    }
    return row;
}

QByteArray TestSettings::file_content() const {
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSettings::saved_values_reach_the_file_and_the_next_instance() {
    // User 2 is the control: saving for user 1 must leave this row at its defaults.
    QCOMPARE(db_->create_user("hash2", "salt2"), qint64(2));
    SettingsService settings(*db_, 1);
    QCOMPARE(settings.user_id(), qint64(1));
    QCOMPARE(settings_values(settings), settings_values(10, 30, "dark"));

    settings.save_settings(15, 60, Theme::Light);
    QCOMPARE(settings.auto_lock_minutes(), qint64(15));
    QCOMPARE(settings.clipboard_clear_seconds(), qint64(60));
    QCOMPARE(settings.theme(), Theme::Light);
    QCOMPARE(settings_values(settings), settings_values(15, 60, "light"));
    QCOMPARE(stored_row(1), (QStringList{"15", "60", "light"}));
    QCOMPARE(stored_row(2), (QStringList{"10", "30", "dark"}));

    // A new instance can know 15, 60 and light only from the file, not from the fields of the
    // first one.
    QCOMPARE(settings_values(SettingsService(*db_, 1)), settings_values(15, 60, "light"));
    QCOMPARE(settings_values(SettingsService(*db_, 2)), settings_values(10, 30, "dark"));
}

void TestSettings::values_are_kept_as_stored_data() {
    QTest::addColumn<qint64>("auto_lock");
    QTest::addColumn<qint64>("clipboard_clear");
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<QString>("stored_theme");
    // The two ends of the 64-bit range would change if a value passed through a narrower integer
    // on its way to the file or back.
    QTest::newRow("extremes") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min()
                              << Theme::Light << "light";
    // The service stores values as given, without a range check. The settings screen does the
    // limiting with its spin boxes.
    QTest::newRow("negative and zero") << qint64(-1) << qint64(0) << Theme::Dark << "dark";
    QTest::newRow("large and negative") << qint64(100000) << qint64(-30) << Theme::Light << "light";
}

void TestSettings::values_are_kept_as_stored() {
    QFETCH(qint64, auto_lock);
    QFETCH(qint64, clipboard_clear);
    QFETCH(Theme, theme);
    QFETCH(QString, stored_theme);
    SettingsService(*db_, 1).save_settings(auto_lock, clipboard_clear, theme);
    QCOMPARE(stored_row(1).value(2), stored_theme);
    QCOMPARE(settings_values(SettingsService(*db_, 1)), settings_values(auto_lock, clipboard_clear, stored_theme));
    QCOMPARE(SettingsService(*db_, 1).theme(), theme);
}

void TestSettings::stored_theme_text_is_parsed_once_data() {
    // A QVariant can hold both cases that matter: an invalid one stands for NULL, while an empty
    // string is valid and stands for empty text.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<QString>("stored_after_save");
    QTest::newRow("light") << QVariant("light") << Theme::Light << "light";
    QTest::newRow("dark") << QVariant("dark") << Theme::Dark << "dark";
    QTest::newRow("Light") << QVariant("Light") << Theme::Dark << "dark";
    QTest::newRow("LIGHT") << QVariant("LIGHT") << Theme::Dark << "dark";
    QTest::newRow("Dark") << QVariant("Dark") << Theme::Dark << "dark";
    QTest::newRow("padded light") << QVariant(" light ") << Theme::Dark << "dark";
    QTest::newRow("light and a line break") << QVariant("light\n") << Theme::Dark << "dark";
    QTest::newRow("empty") << QVariant("") << Theme::Dark << "dark";
    QTest::newRow("garbage") << QVariant("neon") << Theme::Dark << "dark";
    QTest::newRow("NULL") << QVariant() << Theme::Dark << "dark";
}

void TestSettings::stored_theme_text_is_parsed_once() {
    QFETCH(QVariant, stored);
    QFETCH(Theme, theme);
    QFETCH(QString, stored_after_save);
    {
        // The block closes this connection before the service reads the file.
        SQLite::Database db(path_.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(db, "UPDATE settings SET theme = ? WHERE user_id = 1");
        if (stored.isValid())
            update.bind(1, stored.toString().toStdString());
        else
            update.bind(1);
        // exec returns the number of changed rows; 1 proves that the row was there to update.
        QCOMPARE(update.exec(), 1);
    }
    QCOMPARE(SettingsService::parse_theme(stored.isValid() ? std::optional(stored.toString()) : std::nullopt), theme);
    // Read before an unlock (the unlock screen) and after it (the service), the same theme.
    QCOMPARE(SettingsService::stored_theme(*db_), theme);
    SettingsService settings(*db_, 1);
    QCOMPARE(settings.theme(), theme);
    QCOMPARE(settings_values(settings).value(2).second, QVariant(stored_after_save));

    // Saving what is in force writes one of the two texts.
    settings.save_settings(settings.auto_lock_minutes(), settings.clipboard_clear_seconds(), settings.theme());
    // A stored " light " is read as dark, so saving replaces it with "dark": odd texts do not
    // outlive a save.
    QCOMPARE(stored_row(1), (QStringList{"10", "30", stored_after_save}));
    QCOMPARE(SettingsService(*db_, 1).theme(), theme);
}

void TestSettings::theme_texts_round_trip() {
    for (const Theme theme : {Theme::Dark, Theme::Light})
        QCOMPARE(SettingsService::parse_theme(SettingsService::theme_text(theme)), theme);
    // The round trip alone would pass with any two distinct texts, so the stored words are pinned
    // as well.
    QCOMPARE(SettingsService::theme_text(Theme::Dark), QStringLiteral("dark"));
    QCOMPARE(SettingsService::theme_text(Theme::Light), QStringLiteral("light"));
}

void TestSettings::stored_theme_without_an_owner_or_a_row_is_dark() {
    // A file that was just created holds no owner.
    DatabaseService empty(dir_->filePath("empty.db"));
    QCOMPARE(SettingsService::stored_theme(empty), Theme::Dark);

    // Light is saved first because dark is also the default: the change back to dark after the
    // delete then comes from the missing row.
    SettingsService(*db_, 1).save_settings(10, 30, Theme::Light);
    QCOMPARE(SettingsService::stored_theme(*db_), Theme::Light);
    exec("DELETE FROM settings");
    QCOMPARE(SettingsService::stored_theme(*db_), Theme::Dark);
}

void TestSettings::stored_theme_reports_an_unreadable_file() {
    exec("DROP TABLE settings");
    // A missing row means dark, but a missing table is an error and must not be hidden behind the
    // default.
    QVERIFY_THROWS_EXCEPTION(SQLite::Exception, SettingsService::stored_theme(*db_));
}

void TestSettings::empty_value_falls_back_to_its_default_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<SettingsValues>("expected");
    // Only the emptied column falls back: from the saved 15, 60 and light, the lock becomes 10 and
    // the rest stays.
    QTest::newRow("auto_lock_minutes") << "auto_lock_minutes" << settings_values(10, 60, "light");
    QTest::newRow("clipboard_clear_seconds") << "clipboard_clear_seconds" << settings_values(15, 30, "light");
    QTest::newRow("theme") << "theme" << settings_values(15, 60, "dark");
}

void TestSettings::empty_value_falls_back_to_its_default() {
    QFETCH(QString, column);
    QFETCH(SettingsValues, expected);
    SettingsService(*db_, 1).save_settings(15, 60, Theme::Light);
    // A column name cannot be bound as a parameter, so it is joined into the text. No WHERE is
    // needed with one user in the file.
    exec(qPrintable("UPDATE settings SET " + column + " = NULL"));
    QCOMPARE(settings_values(SettingsService(*db_, 1)), expected);
}

void TestSettings::failing_save_keeps_the_fields_data() {
    QTest::addColumn<bool>("table_gone");
    QTest::addColumn<QString>("message");
    QTest::newRow("table refuses updates") << false << "CHECK constraint failed: settings_refused";
    QTest::newRow("table gone") << true << "no such table: settings";
}

void TestSettings::failing_save_keeps_the_fields() {
    QFETCH(bool, table_gone);
    QFETCH(QString, message);
    SettingsService settings(*db_, 1);
    // These values differ from the defaults and from the refused 20, 90 and dark, so the last
    // check can tell kept fields from reset or changed ones.
    settings.save_settings(15, 60, Theme::Light);
    // Declared outside the branch so that the refusal is still in force when the save runs.
    std::optional<RefusingTable> refusing;
    if (table_gone)
        exec("DROP TABLE settings");
    else
        refusing.emplace(db_->db_path(), QStringLiteral("settings"), QStringLiteral("settings_refused"));

    // Stays empty if nothing is thrown, and the comparison with the message then fails.
    QString error;
    try {
        settings.save_settings(20, 90, Theme::Dark);
    } catch (const SQLite::Exception& e) {
        error = QString::fromUtf8(e.what());
    }
    QCOMPARE(error, message);
    QCOMPARE(settings_values(settings), settings_values(15, 60, "light"));
}

void TestSettings::load_error_reaches_the_builder() {
    exec("DROP TABLE settings");
    QString error;
    try {
        // The constructor itself reads the row, so the error leaves from here and no half-loaded
        // object exists.
        SettingsService settings(*db_, 1);
    } catch (const SQLite::Exception& e) {
        error = QString::fromUtf8(e.what());
    }
    QCOMPARE(error, QStringLiteral("no such table: settings"));
}

void TestSettings::user_without_settings_row() {
    exec("DELETE FROM settings");
    SettingsService settings(*db_, 1);
    QCOMPARE(settings_values(settings), settings_values(10, 30, "dark"));

    // Saving without a row changes the fields but adds no row: the file keeps its exact bytes, and
    // a new instance is back at 10, 30 and dark.
    const QByteArray before = file_content();
    settings.save_settings(15, 60, Theme::Light);
    QCOMPARE(settings_values(settings), settings_values(15, 60, "light"));
    QCOMPARE(file_content(), before);
    QVERIFY(stored_row(1).isEmpty());
    QCOMPARE(settings_values(SettingsService(*db_, 1)), settings_values(10, 30, "dark"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
