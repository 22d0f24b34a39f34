// The languages of the screens: which one the desktop's variables choose, that the chosen one
// really shows (the program's texts and Qt's standard buttons), and that the translation files
// hold a finished translation of every text the sources have today.

#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "support/cheap_owner.h"
#include "ui/login_view.h"
#include "ui/translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

namespace {

// Starts from an empty environment, so the language variables of the machine running the tests
// cannot influence a row.
QProcessEnvironment environment_of(const QStringList& assignments) {
    QProcessEnvironment env;
    // Splits at the first equals sign only: "LANG=de_DE.UTF-8" gives the name LANG and the value
    // de_DE.UTF-8, and a further equals sign would stay in the value.
    for (const QString& assignment : assignments)
        env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    return env;
}

// One message of a translation file, with the context it stands under. The flag is also set for
// entries marked vanished or obsolete, as none of these count as finished.
struct Entry {
    QString context;
    QString source;
    QString translation;
    bool unfinished = false;
};

QList<Entry> entries_of(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty list, which the caller's check on the number of
    // entries turns into a failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    // The context is named once ahead of its messages, so the last name read is kept and copied
    // into each message that follows.
    QString context;
    QXmlStreamReader xml(&file);
    // The reader also reports its end after a parse error, so malformed XML stops the loop with
    // the entries gathered so far instead of running forever.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            entries.append(Entry{context, {}, {}, false});
        else if (xml.name() == QLatin1String("source") && !entries.isEmpty())
            entries.last().source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation") && !entries.isEmpty()) {
            // The attribute is read before the element's text, because reading the text moves the
            // reader on to the end tag, where the attributes are gone.
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            entries.last().unfinished = type == QLatin1String("unfinished") || type == QLatin1String("vanished") ||
                                        type == QLatin1String("obsolete");
            entries.last().translation = xml.readElementText();
        }
    }
    return entries;
}

// The %1, %2 … of a text, whatever their L.
QSet<QString> placeholders(const QString& text) {
    // The pattern is static, so it is compiled once. It captures the digit alone: "%1 of %L2"
    // gives the set {1, 2}. As a set it ignores order and repeats, so a translation may rearrange
    // its placeholders freely.
    static const QRegularExpression marker(QStringLiteral("%L?(\\d)"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& match : marker.globalMatch(text))
        found.insert(match.captured(1));
    return found;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test and each row, even when a check failed and returned
    // early, so an installed language cannot leak into the next one.
    void cleanup();
    void the_desktop_chooses_the_language_data();
    void the_desktop_chooses_the_language();
    void the_first_translated_language_is_installed_data();
    void the_first_translated_language_is_installed();
    void the_unlock_screen_and_qts_buttons_speak_german();
    void every_text_is_translated_data();
    void every_text_is_translated();

private:
    // A member rather than a local variable, so that cleanup can reach it. Destroying it takes the
    // installed translations out of the application again.
    std::unique_ptr<Translations> translations_;
};

void TestTranslations::cleanup() {
    translations_.reset();
}

void TestTranslations::the_desktop_chooses_the_language_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("wanted");
    // The encoding after the dot is dropped, leaving language and country.
    QTest::newRow("LANG") << QStringList{"LANG=de_DE.UTF-8"} << QStringList{"de_DE"};
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LANG=de_DE.UTF-8", "LC_MESSAGES=fr_FR.UTF-8"} << QStringList{"fr_FR"};
    QTest::newRow("LC_ALL over both") << QStringList{"LANG=de_DE.UTF-8", "LC_MESSAGES=fr_FR.UTF-8", "LC_ALL=en_GB"}
                                      << QStringList{"en_GB"};
    // LANGUAGE is a list separated by colons, kept in its order. The locale from LANG is added at
    // the end as the last resort, giving three entries.
    QTest::newRow("LANGUAGE first, then the locale")
        << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=fr_CA:es"} << QStringList{"fr_CA", "es", "de_DE"};
    QTest::newRow("modifier dropped") << QStringList{"LANG=de_DE@euro"} << QStringList{"de_DE"};
    // As gettext has it: the C locale turns every translation off, LANGUAGE included.
    QTest::newRow("C locale") << QStringList{"LANG=C.UTF-8", "LANGUAGE=de"} << QStringList{};
    // LC_ALL outranks LANG here too, so the German setting does not count and the list is empty.
    QTest::newRow("POSIX") << QStringList{"LC_ALL=POSIX", "LANG=de_DE.UTF-8"} << QStringList{};
    QTest::newRow("nothing set") << QStringList{} << QStringList{};
}

void TestTranslations::the_desktop_chooses_the_language() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, wanted);
    QCOMPARE(Translations::wanted_languages(environment_of(environment)), wanted);
}

void TestTranslations::the_first_translated_language_is_installed_data() {
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("settings");
    QTest::newRow("German") << QStringList{"de_DE"} << "de"
                            << "Einstellungen";
    // Only plain German exists, so the country is disregarded: de_AT falls back to de.
    QTest::newRow("Austrian German") << QStringList{"de_AT"} << "de"
                                     << "Einstellungen";
    QTest::newRow("French of Canada") << QStringList{"fr_CA"} << "fr"
                                      << "Paramètres";
    // Spanish has no translation and is passed over; the next wish, French, is taken.
    QTest::newRow("Spanish, then French") << QStringList{"es_ES", "fr_FR"} << "fr"
                                          << "Paramètres";
    // English is the source: nothing to install, and it wins over a later choice.
    QTest::newRow("English before German") << QStringList{"en_GB", "de_DE"} << ""
                                           << "Settings";
    // When no wish can be met, the installed name is empty and the texts remain in the source
    // language.
    QTest::newRow("nothing translated") << QStringList{"es_ES", "it_IT"} << ""
                                        << "Settings";
    QTest::newRow("nothing wanted") << QStringList{} << ""
                                    << "Settings";
}

void TestTranslations::the_first_translated_language_is_installed() {
    QFETCH(QStringList, wanted);
    QFETCH(QString, installed);
    QFETCH(QString, settings);
    // The rows rely on exactly these two languages: a Spanish or Italian file would alter the
    // outcome of some. A new language must be added here and the rows looked over.
    QCOMPARE(Translations::available(), (QStringList{"de", "fr"}));
    translations_ = std::make_unique<Translations>();
    QCOMPARE(translations_->install(*qApp, wanted), installed);
    QCOMPARE(QCoreApplication::translate("MainWindow", "Settings"), settings);
    // Gone with the object that installed it.
    translations_.reset();
    QCOMPARE(QCoreApplication::translate("MainWindow", "Settings"), QStringLiteral("Settings"));
}

void TestTranslations::the_unlock_screen_and_qts_buttons_speak_german() {
    translations_ = std::make_unique<Translations>();
    // Installed before the login view and the message box are built, so that the texts they take
    // up during construction are already German.
    QCOMPARE(translations_->install(*qApp, {QStringLiteral("de_DE")}), QStringLiteral("de"));

    // Declared first so that it is destroyed last: the directory is deleted only after the
    // database inside it has been closed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DatabaseService db(dir.filePath(QStringLiteral("vault.db")));
    // The owner exists before the view is built, so there is a vault to open and the button offers
    // to unlock it.
    CheapOwner::create(db, QStringLiteral("master"));
    AuthService auth(db);
    LoginView view(auth);
    QCOMPARE(view.pass_input()->placeholderText(), QStringLiteral("Master-Passwort eingeben"));
    QCOMPARE(view.btn_action()->text(), QStringLiteral("Tresor entsperren"));
    QCOMPARE(view.subtitle()->text(), QStringLiteral("Der sicherste Tresor für Ihr digitales Leben."));

    // Qt's own texts come from Qt's translations of that language.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The box is never shown; its standard buttons have their texts from construction. The
    // ampersand marks the keyboard shortcut and belongs to Qt's translated text.
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

void TestTranslations::every_text_is_translated_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("German") << "corvane_de.ts";
    QTest::newRow("French") << "corvane_fr.ts";
}

void TestTranslations::every_text_is_translated() {
    QFETCH(QString, file);
    // The file as lupdate makes it from today's sources, in a copy: a text added or changed
    // since the file was written shows as an unfinished entry.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(file);
    QVERIFY(QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/translations/") + file, copy));
    // A copy takes over the permissions of its original, which may be read-only in a source tree,
    // while lupdate has to rewrite this file in place.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    // Entries whose text has gone from the sources are dropped, so they cannot fail the check
    // below.
    QStringList arguments{QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-no-obsolete"),
                          QStringLiteral("-silent")};
    // The build passes the list of sources as one string joined by vertical bars, and each part
    // becomes an argument of its own.
    for (const QString& source : QStringLiteral(TRANSLATED_SOURCES).split(QLatin1Char('|')))
        arguments << source;
    arguments << QStringLiteral("-ts") << copy;
    QProcess lupdate;
    lupdate.start(QStringLiteral(LUPDATE_PROGRAM), arguments);
    // Waits up to two minutes. The result is also false when the program could not be started, so
    // a missing tool fails here and not at the exit code.
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);

    const QList<Entry> entries = entries_of(copy);
    // A file that lost its entries would have nothing unfinished either.
    QVERIFY(entries.size() > 250);
    // Failures are collected instead of stopping at the first, so one run names every entry that
    // needs work. An entry is listed once, under the first rule it breaks.
    QStringList failures;
    for (const Entry& entry : entries) {
        const QString where = entry.context + QStringLiteral(": \"") + entry.source + QLatin1Char('"');
        if (entry.unfinished || entry.translation.isEmpty())
            failures << QStringLiteral("unfinished: ") + where;
        else if (placeholders(entry.translation) != placeholders(entry.source))
            failures << QStringLiteral("placeholders differ: ") + where;
        else if (entry.source.contains(QStringLiteral("Corvane Pro")) &&
                 !entry.translation.contains(QStringLiteral("Corvane Pro")))
            failures << QStringLiteral("product name lost: ") + where;
    }
    // The joined list is the failure message, one entry per line with its context and source text.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// Provides the QApplication behind qApp, on which the tests install their translations.
QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
