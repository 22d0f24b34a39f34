/*
 * Checks how notes text is taken apart into an address, a TOTP value, an Auto-Type sequence and
 * the remaining text, and how the four are put back together. Most tests are table-driven: a slot
 * ending in _data fills rows, and Qt Test runs the slot of the same name once per row. One table
 * pins reading, another pins the exact joined text and then reads it back, and a third sends CSV
 * text through the importer first. The last test looks at memory, checking that wiping overwrites
 * the texts where they lie.
 */
#include "core/signin/notes_fields.h"
#include "core/transfer/csv.h"
#include "core/transfer/csv_formats.h"

#include <QTest>

// Holds no fields, so no state passes from one slot to another and each test builds what it needs.
// Qt Test finds a table by name, so a test and its _data slot must be renamed together.
class TestNotesFields : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void round_trip_data();
    void round_trip();
    void line_breaks_in_a_field_are_refused_data();
    void line_breaks_in_a_field_are_refused();
    void imported_columns_come_back_as_fields_data();
    void imported_columns_come_back_as_fields();
    void wipe_overwrites_every_text();
};

void TestNotesFields::split_data() {
    // The names and types given here must match the QFETCH and QTEST uses in split(), and every
    // row streams its values in this column order.
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("totp");
    QTest::addColumn<QString>("auto_type");
    QTest::addColumn<QString>("rest");

    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("notes without fields") << "door code 1234\nask for Ann"
                                          << ""
                                          << ""
                                          << ""
                                          << "door code 1234\nask for Ann";
    // "Group:" is not a field label, so that line stays in the rest. The break before the first
    // removed line goes too, which is why the rest ends at "Work" without a line break.
    QTest::newRow("as the import writes them")
        << "my notes\nGroup: Work\nURL: https://a.example/login\nTOTP: otpauth://totp/a?secret=JBFHX9CSUMMI2IFV"
        << "https://a.example/login"
        << "otpauth://totp/a?secret=JBFHX9CSUMMI2IFV"
        << ""
        << "my notes\nGroup: Work";
    QTest::newRow("fields only") << "URL: u\nTOTP: t\nAuto-Type: {USERNAME}{ENTER}"
                                 << "u"
                                 << "t"
                                 << "{USERNAME}{ENTER}"
                                 << "";
    // Fields need not stand at the end. Each is taken out with one line break, and the lines left
    // over keep their order.
    QTest::newRow("fields among the notes") << "URL: u\nfirst\nAuto-Type: {PASSWORD}\nsecond"
                                            << "u"
                                            << ""
                                            << "{PASSWORD}"
                                            << "first\nsecond";
    // The last line wins for each label separately: "URL: new" and "TOTP: b" are taken, while
    // "URL: old" and "TOTP: a" remain ordinary text in the rest.
    QTest::newRow("repeated label: the last line wins, the earlier stays")
        << "URL: old\nnotes\nURL: new\nTOTP: a\nTOTP: b"
        << "new"
        << "b"
        << ""
        << "URL: old\nnotes\nTOTP: a";
    // A label counts only at the very start of a line, in its exact case, and with a blank after
    // the colon. "URL:c" fails for the missing blank, " URL: b" for the leading one.
    QTest::newRow("lines that only look like fields stay")
        << "url: a\n URL: b\nURL:c\nURLs: d\nTOTP-Backup: e\nMy URL: f\nAuto-type: g\n\tTOTP: h"
        << ""
        << ""
        << ""
        << "url: a\n URL: b\nURL:c\nURLs: d\nTOTP-Backup: e\nMy URL: f\nAuto-type: g\n\tTOTP: h";
    // With nothing after the colon the blank may be missing. The line still counts as a field and
    // leaves the rest, although its value is empty.
    QTest::newRow("bare label is an empty field") << "notes\nURL:"
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "notes";
    QTest::newRow("label and blank is an empty field") << "URL: \nnotes"
                                                       << ""
                                                       << ""
                                                       << ""
                                                       << "notes";
    // Exactly one blank belongs to the label. Of the three after the colon two stay in the value,
    // and the trailing two are kept as well.
    QTest::newRow("blanks of the value kept") << "URL:   spaced  "
                                              << "  spaced  "
                                              << ""
                                              << ""
                                              << "";
    QTest::newRow("colons inside the value") << "URL: https://a.example:8443/x?y=z:w"
                                             << "https://a.example:8443/x?y=z:w"
                                             << ""
                                             << ""
                                             << "";
    // The carriage return belongs to the line ending, so it must not end up in the address, while
    // the lines that stay keep their CRLF.
    QTest::newRow("CRLF notes") << "line one\r\nURL: https://a\r\nline two\r\n"
                                << "https://a"
                                << ""
                                << ""
                                << "line one\r\nline two\r\n";
    // Cut at the line feeds, this text has seven pieces. Dropping "URL: x" leaves six, joined by
    // five line feeds, so no empty line is lost.
    QTest::newRow("empty lines kept") << "\n\nnotes\n\nURL: x\n\n"
                                      << "x"
                                      << ""
                                      << ""
                                      << "\n\nnotes\n\n\n";
    QTest::newRow("non-ASCII") << "Köln 密码\nURL: https://bäcker.example/😀"
                               << "https://bäcker.example/😀"
                               << ""
                               << ""
                               << "Köln 密码";
}

void TestNotesFields::split() {
    QFETCH(QString, notes);
    const NotesFields fields = NotesFields::split(notes);
    QTEST(fields.url, "url");
    QTEST(fields.totp, "totp");
    QTEST(fields.auto_type, "auto_type");
    QTEST(fields.rest, "rest");
}

void TestNotesFields::round_trip_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("totp");
    QTest::addColumn<QString>("auto_type");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("notes");

    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << ""
                             << "";
    QTest::newRow("rest only") << ""
                               << ""
                               << ""
                               << "a\nb"
                               << "a\nb";
    QTest::newRow("address only") << "https://a"
                                  << ""
                                  << ""
                                  << ""
                                  << "URL: https://a";
    QTest::newRow("everything")
        << "https://a"
        << "JBFHX9CSUMMI2IFV"
        << "{USERNAME}{TAB}{PASSWORD}"
        << "notes"
        << "notes\nURL: https://a\nTOTP: JBFHX9CSUMMI2IFV\nAuto-Type: {USERNAME}{TAB}{PASSWORD}";
    // The separating break is added even though the rest already ends in one. With "notes\nURL: u"
    // instead, split() would remove the only break along with the field and return "notes".
    QTest::newRow("rest ending in a line break") << "u"
                                                 << ""
                                                 << ""
                                                 << "notes\n"
                                                 << "notes\n\nURL: u";
    QTest::newRow("rest of one empty line") << "u"
                                            << ""
                                            << ""
                                            << "\n"
                                            << "\n\nURL: u";
    QTest::newRow("older address in the rest") << "new"
                                               << ""
                                               << ""
                                               << "URL: old\nnotes"
                                               << "URL: old\nnotes\nURL: new";
    // The bare "URL:" covers the older line. Without it split() would take "URL: old" as the last
    // address, so the emptied field would come back filled and the rest would lose a line.
    QTest::newRow("older address in the rest, field emptied") << ""
                                                              << ""
                                                              << ""
                                                              << "URL: old\nnotes"
                                                              << "URL: old\nnotes\nURL:";
    // A bare label in the rest needs cover as well, or split() would take it for the field and
    // return an empty rest.
    QTest::newRow("bare label in the rest, field empty") << ""
                                                         << ""
                                                         << ""
                                                         << "TOTP:"
                                                         << "TOTP:\nTOTP:";
    // These lines are not fields to split() either, so joining must use the same test for a label
    // and add nothing here.
    QTest::newRow("look-alikes in the rest need no cover") << ""
                                                           << ""
                                                           << ""
                                                           << "url: x\nURL:x\n URL: y"
                                                           << "url: x\nURL:x\n URL: y";
    // Two blanks follow the colon: one from the label and one from the value.
    QTest::newRow("blanks around a value") << " u "
                                           << ""
                                           << ""
                                           << ""
                                           << "URL:  u ";
    // The added field line is set off by a plain line feed even when the rest uses CRLF.
    QTest::newRow("CRLF rest") << ""
                               << "t"
                               << ""
                               << "a\r\nb"
                               << "a\r\nb\nTOTP: t";
    QTest::newRow("braces and non-ASCII") << "https://bäcker.example"
                                          << ""
                                          << "{{}x{}}{DELAY 5}"
                                          << "密"
                                          << "密\nURL: https://bäcker.example\nAuto-Type: {{}x{}}{DELAY 5}";
}

void TestNotesFields::round_trip() {
    QFETCH(QString, url);
    QFETCH(QString, totp);
    QFETCH(QString, auto_type);
    QFETCH(QString, rest);
    // The values are matched by position, so this relies on the members being declared in the
    // order url, totp, auto_type, rest.
    const NotesFields fields{url, totp, auto_type, rest};
    const QString notes = fields.joined();
    // Comparing the text before reading it back catches mistakes in joining and splitting that
    // would cancel each other out.
    QTEST(notes, "notes");
    const NotesFields back = NotesFields::split(notes);
    QCOMPARE(back.url, url);
    QCOMPARE(back.totp, totp);
    QCOMPARE(back.auto_type, auto_type);
    QCOMPARE(back.rest, rest);
}

void TestNotesFields::line_breaks_in_a_field_are_refused_data() {
    // An index into the targets array of the test: 0 is the address, 1 the TOTP value, 2 the
    // Auto-Type sequence.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    // Written out as it is, this value would end at the line feed, and "notes" would be read back
    // as part of the rest.
    QTest::newRow("URL with a line feed") << 0 << "https://a\nnotes"
                                          << "URL";
    // A lone carriage return is refused too, since before a line feed it would read as part of a
    // CRLF ending and drop out of the value.
    QTest::newRow("TOTP with a carriage return") << 1 << "JBSW\r"
                                                 << "TOTP";
    QTest::newRow("Auto-Type with CRLF") << 2 << "{USERNAME}\r\n{PASSWORD}"
                                         << "Auto-Type";
}

void TestNotesFields::line_breaks_in_a_field_are_refused() {
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, label);
    NotesFields fields;
    fields.rest = QStringLiteral("notes");
    // The order must match the indexes in the field column.
    QString* targets[] = {&fields.url, &fields.totp, &fields.auto_type};
    *targets[field] = value;
    try {
        fields.joined();
        // Reached only when joined() throws nothing. QFAIL records the failure and returns from
        // the slot.
        QFAIL("joined a value with a line break");
    } catch (const NotesFieldError& error) {
        // The message has to name the label of the field that was refused, and the whole message
        // is printed if it doesn't.
        QVERIFY2(QString::fromStdString(error.what()).contains(label), error.what());
    }
}

void TestNotesFields::imported_columns_come_back_as_fields_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("totp");
    QTest::addColumn<QString>("rest");

    // The quoted notes contain a line break and a line that looks like an address. The importer
    // puts the group and then the column values after the notes, so the URL column wins and "URL:
    // in notes" survives in the rest.
    QTest::newRow("KeePassXC") << "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                                  "\"Last Modified\",\"Created\"\r\n"
                                  "\"Root\",\"Mail\",\"ann\",\"pw\",\"https://mail.example\",\"first\nURL: in notes\","
                                  "\"otpauth://totp/Mail:ann?secret=JBFHX9CSUMMI2IFV\",\"0\",\"\",\"\"\r\n"
                               << "https://mail.example"
                               << "otpauth://totp/Mail:ann?secret=JBFHX9CSUMMI2IFV"
                               << "first\nURL: in notes\nGroup: Root";
    // Folder and notes are empty here, so no "Group:" line is written and the rest comes back
    // empty.
    QTest::newRow("Bitwarden") << "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                                  "login_password,login_totp\n"
                                  ",,login,Shop,,,0,https://shop.example/,bob,pw,JBFHX9CSUMMI2IFV\n"
                               << "https://shop.example/"
                               << "JBFHX9CSUMMI2IFV"
                               << "";
}

void TestNotesFields::imported_columns_come_back_as_fields() {
    QFETCH(QString, csv);
    std::vector<PlainCredential> credentials;
    // Only the text is passed in, no format, so both rows also depend on the layout being
    // recognised from the CSV itself.
    CsvFormats::read(csv,
                     [&](int, PlainCredential&& credential, bool) { credentials.push_back(std::move(credential)); });
    // QCOMPARE returns from the slot on a mismatch, which keeps front() below from being called on
    // an empty vector. The cast gives both sides the same type, as QCOMPARE requires.
    QCOMPARE(credentials.size(), std::size_t(1));
    const NotesFields fields = NotesFields::split(credentials.front().notes.text());
    QTEST(fields.url, "url");
    QTEST(fields.totp, "totp");
    QTEST(fields.rest, "rest");
    QCOMPARE(fields.auto_type, QString());
}

void TestNotesFields::wipe_overwrites_every_text() {
    // Made at run time: a string literal's text is read-only and would be copied, not overwritten.
    NotesFields fields{QString::fromLatin1("https://a"), QString::fromLatin1("JBFHX9CSUMMI2IFV"),
                       QString::fromLatin1("{PASSWORD}"), QString::fromLatin1("pin 1234")};
    // constData() doesn't detach, so this is the address of the buffer in use before the wipe.
    const QChar* totp = fields.totp.constData();
    fields.wipe();
    for (const QString* text : {&fields.url, &fields.totp, &fields.auto_type, &fields.rest}) {
        // A wipe that merely cleared the text would pass the next check with zero nulls in zero
        // characters, so the length must survive.
        QVERIFY(!text->isEmpty());
        // Every character must be null: "pin 1234" has to become eight of them.
        QCOMPARE(text->count(QChar(0)), text->size());
    }
    // In place: the buffer that held the secret is the one overwritten.
    QCOMPARE(fields.totp.constData(), totp);
}

// Supplies main() with a core application only, so no display is needed. The moc output is
// included below because the Q_OBJECT class is defined in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(TestNotesFields)
#include "test_notes_fields.moc"
