/*
 * Installs the built program into a temporary prefix with CMake and checks what arrives there: the
 * files, the desktop metadata, the icons, the launcher, the options and the Debian package.
 * initTestCase makes the install that the later tests read through prefix_, and Qt Test runs none
 * of them if it fails. The executable has a second role, chosen in main by an environment
 * variable: it then builds the program's windows and prints name=value lines instead of testing.
 * images_seen copies the executable into a prefix's bin/, runs it in that role and turns the lines
 * into a map for the tests to compare.
 */
#include "core/auth_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/cheap_owner.h"
#include "support/child_program.h"
#include "ui/login_view.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// main looks at whether this variable is set, not at its value. images_seen sets it for the copy
// it starts.
const char* const CHILD_ENV = "CORVANE_TEST_IMAGES_CHILD";
// Names the desktop entry, both icons and the metainfo file, and is also compared with the text
// inside them, so a change here has to go with one in the installed files.
const QString APP_ID = QStringLiteral("org.corvane.CorvanePro");
// Relative to the prefix. The package test puts /usr/ in front of it, the other tests the
// temporary prefix.
const QString LAUNCHER = QStringLiteral("libexec/corvane/corvane-launcher");

// What an install puts under its prefix.
QStringList expected_files() {
    // Paths are relative to the prefix, the form files_under returns, so the two lists compare
    // directly.
    QStringList files{
        QStringLiteral("bin/corvane"),
        LAUNCHER,
        QStringLiteral("share/applications/%1.desktop").arg(APP_ID),
        QStringLiteral("share/icons/hicolor/256x256/apps/%1.png").arg(APP_ID),
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(APP_ID),
        QStringLiteral("share/metainfo/%1.metainfo.xml").arg(APP_ID),
    };
    // The command line tool and its manual page come together: a build without the tool must
    // install neither, or the exact comparison fails.
    if (CORVANE_CLI_BUILT)
        files << QStringLiteral("bin/corvane-cli") << QStringLiteral("share/man/man1/corvane-cli.1.gz");
    // The lists are compared element by element, and a directory walk promises no order, so both
    // sides are sorted.
    files.sort();
    return files;
}

// Lists files by path relative to root. Hidden files and broken links (QDir::System) are included
// so that a stray one is noticed; directories are not listed, so an empty one goes unseen.
QStringList files_under(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The result of a finished tool. An exit code of -1 stands for one that did not start, crashed or
// ran out of time.
struct Run {
    int exit_code = -1;
    QByteArray output;
};

// Runs a tool to its end, standard error merged into the output.
Run run(const QString& program, const QStringList& arguments, const QString& working_dir = QString()) {
    QProcess process;
    // Merging lets a failed check show what the tool wrote to standard error, and lets the option
    // tests find a message whichever stream it went to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!working_dir.isEmpty())
        process.setWorkingDirectory(working_dir);
    process.start(program, arguments);
    // The wait fails when the program cannot be started as well as after 120000 ms, two minutes.
    // The process object is destroyed on return, which kills a tool that is still running.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.readAll() + "\n(did not finish)"};
    return {process.exitCode(), process.readAll()};
}

// Returns the value of the first line that starts with the key and an equals sign. Group headings
// are not looked at, so the first group holding the key wins. An unreadable file or an absent key
// gives an empty string, which then fails the caller's comparison.
QString desktop_value(const QString& entry_path, const QString& key) {
    QFile file(entry_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The equals sign in the prefix keeps a longer key with the same beginning from matching. The
    // key's length is counted in characters and the line's in bytes, which agree for ASCII keys:
    // for "Icon" the value starts at byte 5.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

QString without_quotes(QString text) {
    // The size check keeps a single quote character from counting as both the opening and the
    // closing one. One pair is removed and escapes inside it stay as they are.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

mode_t mode_of(const QString& path) {
    struct stat st {};
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. When
    // stat fails the result is 07777, which cannot equal the 0700 that the tests expect, so an
    // absent folder fails the comparison.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
}

// ---- the child: the program's screens, built in a copy of this executable -------------------

// "red" or "blue" for the colour that dominates a pixel, "other" for anything else.
QString colour_name(QRgb pixel) {
    // Opacity is settled first, because the colour channels of a mostly transparent pixel say
    // little about what is seen.
    if (qAlpha(pixel) < 128)
        return QStringLiteral("transparent");
    // Red has to lead both other channels by more than 60, so yellow (255, 255, 0) is not red but
    // ends up as "other".
    if (qRed(pixel) > qBlue(pixel) + 60 && qRed(pixel) > qGreen(pixel) + 60)
        return QStringLiteral("red");
    // Blue is measured against red alone, so a bluish green such as (0, 200, 255) also counts as
    // blue.
    if (qBlue(pixel) > qRed(pixel) + 60)
        return QStringLiteral("blue");
    return QStringLiteral("other");
}

// The colour of a logo label's pixmap a quarter down its middle: the shield's face in the
// program's logo, or "none" when the label shows no picture.
QString logo_seen(const QLabel* label) {
    // Keeps a label that was not found apart from one that was found without a picture.
    if (!label)
        return QStringLiteral("missing");
    const QImage image = label->pixmap().toImage();
    if (image.isNull())
        return QStringLiteral("none");
    // Image coordinates are used, so the spot scales with the picture: in one of 40 by 40 it is
    // pixel (20, 10).
    return colour_name(image.pixel(image.width() / 2, image.height() / 4));
}

// The mark a checked check box draws under the application's style sheet: "white" (the
// program's tick), "red", or "none" when only the indicator's own colour shows.
QString check_mark_seen() {
    QCheckBox box(QStringLiteral("Symbols"));
    box.setChecked(true);
    box.resize(160, 40);
    // The box is not shown, and a widget is normally polished when it first appears. Polishing it
    // here applies the style sheet before anything is drawn or measured.
    box.ensurePolished();
    const QImage shot = box.grab().toImage();
    QStyleOptionButton option;
    // Copies the box's size and state into the option, so it has to follow the resize. The style
    // then works out where the indicator lies in this very box.
    option.initFrom(&box);
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    int white = 0;
    int red = 0;
    // QRect's bottom and right are the last row and column inside it, hence the inclusive bounds.
    // Widget coordinates serve as pixel coordinates, which holds at a device pixel ratio of 1.
    for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        for (int x = indicator.left(); x <= indicator.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (qRed(pixel) > 220 && qGreen(pixel) > 220 && qBlue(pixel) > 220)
                ++white;
            else if (colour_name(pixel) == QLatin1String("red"))
                ++red;
        }
    }
    // More than ten pixels are required, so that a few bright ones from smoothing do not pass for
    // a tick. White is asked first and wins if both colours are present.
    if (white > 10)
        return QStringLiteral("white");
    return red > 10 ? QStringLiteral("red") : QStringLiteral("none");
}

// "drawn" when the spin box's up arrow puts pixels of its own on the button, "none" otherwise.
QString arrows_seen() {
    QSpinBox box;
    box.resize(120, 44);
    box.ensurePolished();
    const QImage shot = box.grab().toImage();
    QStyleOptionSpinBox option;
    option.initFrom(&box);
    // Names the up button as the part in question; the rectangle that comes back is the area
    // searched for the arrow.
    option.subControls = QStyle::SC_SpinBoxUp;
    const QRect up = box.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &box);
    // One pixel in from the corner is taken as the button's plain colour, clear of a thin border
    // and away from an arrow in the middle.
    const QRgb ground = shot.pixel(up.left() + 1, up.top() + 1);
    int marked = 0;
    for (int y = up.top(); y <= up.bottom(); ++y)
        for (int x = up.left(); x <= up.right(); ++x)
            if (std::abs(qGray(shot.pixel(x, y)) - qGray(ground)) > 60)
                ++marked;
    // A pixel counts when its grey value differs from the ground by more than 60 of 255, and six
    // such pixels are enough for an arrow.
    return marked > 5 ? QStringLiteral("drawn") : QStringLiteral("none");
}

// Starts the program as main() does, without its event loop, and reports what its windows show.
int report_images(int& argc, char** argv) {
    // The application object has to exist before any widget. Declared first, it is also destroyed
    // last, after the controller and its windows.
    const std::unique_ptr<QApplication> app = CorvaneApp::create_application(argc, argv);
    CorvaneApp controller(argc, argv);
    // The logo label is found by position, as the first item in the layout that holds the title.
    // If something else is put there, the cast gives null and the report says "missing".
    QWidget* card = controller.login_view()->title_label()->parentWidget();
    const auto* login_logo = qobject_cast<QLabel*>(card->layout()->itemAt(0)->widget());
    std::printf("login_logo=%s\n", qPrintable(logo_seen(login_logo)));
    // The main window as an unlock builds it, on a vault of the folder's own.
    const QString master = QStringLiteral("install test master");
    // An owner is created just when there is none. The password is fixed, so a vault left by an
    // earlier child can be unlocked with it again.
    if (!controller.auth().has_owner())
        CheapOwner::create(controller.db(), master);
    std::unique_ptr<Vault> vault = controller.auth().unlock(master);
    // Any exit code but 0 makes images_seen return an empty map, so a failed unlock is not
    // mistaken for windows without pictures.
    if (!vault)
        return 4;
    controller.show_main(std::move(vault));
    MainWindow* window = controller.main_window();
    std::printf("sidebar_logo=%s\n",
                qPrintable(logo_seen(window ? window->findChild<QLabel*>("branding_logo") : nullptr)));
    // Asks for a rendered pixmap, because an icon made from a file that does not exist is itself
    // not null and gives itself away only when drawn.
    std::printf("window_icon=%s\n", QApplication::windowIcon().pixmap(32).isNull() ? "none" : "set");
    std::printf("check_mark=%s\n", qPrintable(check_mark_seen()));
    std::printf("arrows=%s\n", qPrintable(arrows_seen()));
    return 0;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data first, for the rows of the slot it is named after.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Has to stay ahead of the image tests: images_seen leaves a copy of this executable in the
    // prefix's bin/, which this comparison would report as an extra file.
    void installs_every_file_and_nothing_else();
    void validators_accept_what_the_desktop_reads_data();
    void validators_accept_what_the_desktop_reads();
    void the_desktop_entry_names_the_launcher_and_the_icon();
    void the_scalable_icon_draws_the_same_shield();
    void launcher_runs_the_program_in_the_vault_folder_data();
    void launcher_runs_the_program_in_the_vault_folder();
    void the_program_opens_the_usual_vault_unless_told_data();
    void the_program_opens_the_usual_vault_unless_told();
    void the_program_names_its_options_data();
    void the_program_names_its_options();
    void images_are_found_from_another_folder_data();
    void images_are_found_from_another_folder();
    void the_package_holds_the_same_files_and_runs();

private:
    // Reports what a copy of this test, placed in bin/ of the given prefix and run in the given
    // folder, shows of its images.
    QMap<QString, QString> images_seen(const QString& prefix, const QString& working_dir) {
        QMap<QString, QString> seen;
        const QString copy = prefix + "/bin/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // QFile::copy does not overwrite, so a copy left by an earlier row is used again. The bin
        // folder has to exist already. Permissions are copied with the content, which keeps the
        // copy executable.
        if (!QFileInfo::exists(copy) && !QFile::copy(QCoreApplication::applicationFilePath(), copy))
            return seen;
        QProcessEnvironment env = ChildProgram::environment(runtime_.path(), home_.path());
        // Without this variable the copy would run the whole test suite instead of reporting on
        // its windows.
        env.insert(CHILD_ENV, QStringLiteral("1"));
        ChildProgram child(copy, {}, working_dir, env);
        // The caller sees nothing but an empty map on failure, so the child's errors go to the
        // test log here.
        if (!child.wait_for_exit(30000) || child.exit_code() != 0) {
            qWarning("%s", child.errors().constData());
            return seen;
        }
        for (const QByteArray& line : child.output().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            // Splits at the first equals sign, so "login_logo=blue" divides at index 10. Lines
            // without a name are dropped, among them the empty piece after the last newline.
            if (eq > 0)
                seen.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return seen;
    }

    // Target of the one install. The image rows that use it add a copy of this executable to its
    // bin/.
    QTemporaryDir prefix_;
    QTemporaryDir runtime_;
    // Home for the children of images_seen. Tests that wait for a vault file to appear make a home
    // of their own, because a vault already there would end the wait at once.
    QTemporaryDir home_;
    // Working folder for the launcher and option tests and a place for the rendered icon. No vault
    // may appear in it, as the option test checks.
    QTemporaryDir work_;
};

void TestInstall::initTestCase() {
    QVERIFY(prefix_.isValid() && runtime_.isValid() && home_.isValid() && work_.isValid());
    // cmake --install copies what has been built and does not build anything, so the program has
    // to be compiled before this test runs.
    const Run install =
        run(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(CORVANE_BUILD_DIR),
                                            QStringLiteral("--prefix"), prefix_.path()});
    QVERIFY2(install.exit_code == 0, install.output.constData());
}

void TestInstall::installs_every_file_and_nothing_else() {
    QCOMPARE(files_under(prefix_.path()), expected_files());
    // The list of names would also match if the files had lost their executable bit.
    for (const QString& program : {QStringLiteral("bin/corvane"), LAUNCHER})
        QVERIFY2(QFileInfo(prefix_.filePath(program)).isExecutable(), qPrintable(program));
}

// For groff, -ww turns on all warnings and -z suppresses the formatted page, so the output
// searched afterwards holds diagnostics and not the manual's own words. For appstreamcli, --no-net
// keeps the result independent of a network.
void TestInstall::validators_accept_what_the_desktop_reads_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop entry") << "desktop-file-validate"
                                   << QStringList{prefix_.filePath("share/applications/" + APP_ID + ".desktop")};
    QTest::newRow("AppStream metadata") << "appstreamcli"
                                        << QStringList{"validate", "--no-net",
                                                       prefix_.filePath("share/metainfo/" + APP_ID + ".metainfo.xml")};
    // The page as built, whether or not the command line is installed with it.
    QTest::newRow("manual page") << "groff"
                                 << QStringList{"-man", "-ww", "-z",
                                                QStringLiteral(CORVANE_BUILD_DIR) + "/packaging/corvane-cli.1"};
}

void TestInstall::validators_accept_what_the_desktop_reads() {
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    // The tools are looked up on the PATH. One that is not installed gives exit code -1 and fails
    // the row; it is not skipped.
    const Run check = run(tool, arguments);
    QVERIFY2(check.exit_code == 0, check.output.constData());
    // Hints and pedantic notes are advice; warnings are not accepted.
    static const QRegularExpression complaint(QStringLiteral("(error|warning)|^[EW]: "),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::MultilineOption);
    // A validator may exit with 0 and still warn, so its words are searched too. The multiline
    // option lets the pattern find "W: " or "E: " at the start of any line, not just the first.
    QVERIFY2(!complaint.match(QString::fromUtf8(check.output)).hasMatch(), check.output.constData());
}

void TestInstall::the_desktop_entry_names_the_launcher_and_the_icon() {
    const QString entry = prefix_.filePath("share/applications/" + APP_ID + ".desktop");
    // The entry has to carry the full path under the chosen prefix, since a desktop does not know
    // where the program was installed.
    QCOMPARE(without_quotes(desktop_value(entry, "Exec")), prefix_.filePath(LAUNCHER));
    // A bare name and not a path: the desktop looks it up in the icon theme, where the PNG and the
    // SVG are installed under the same name.
    QCOMPARE(desktop_value(entry, "Icon"), APP_ID);
    QFile metainfo(prefix_.filePath("share/metainfo/" + APP_ID + ".metainfo.xml"));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    const QByteArray xml = metainfo.readAll();
    QVERIFY(xml.contains("<id>" + APP_ID.toUtf8() + "</id>"));
    QVERIFY(xml.contains("<launchable type=\"desktop-id\">" + APP_ID.toUtf8() + ".desktop</launchable>"));
    // The text searched for ends at the version's closing quote, so further attributes may follow
    // it. A new program version without a release entry in the metadata fails here.
    QVERIFY(xml.contains("<release version=\"" CORVANE_VERSION "\""));
}

void TestInstall::the_scalable_icon_draws_the_same_shield() {
    const QImage png(prefix_.filePath("share/icons/hicolor/256x256/apps/" + APP_ID + ".png"));
    // An image that could not be loaded has size 0 by 0 and is caught here.
    QCOMPARE(png.size(), QSize(256, 256));
    const QString rendered = work_.filePath("scalable.png");
    const Run render = run("rsvg-convert", {"-w", "256", "-h", "256", "-o", rendered,
                                            prefix_.filePath("share/icons/hicolor/scalable/apps/" + APP_ID + ".svg")});
    QVERIFY2(render.exit_code == 0, render.output.constData());
    // Both images are brought to the same pixel format with unmultiplied alpha, so their channels
    // can be compared number by number.
    const QImage svg = QImage(rendered).convertToFormat(QImage::Format_ARGB32);
    const QImage raster = png.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(svg.size(), raster.size());
    // Both come from one description of the shield; only the edges' smoothing may differ.
    qint64 difference = 0;
    int far_off = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // The difference of two pixels is that of their worst channel, alpha included, from 0
            // to 255.
            const QRgb a = svg.pixel(x, y);
            const QRgb b = raster.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            difference += d;
            far_off += d > 64;
        }
    }
    // The average over 65536 pixels must stay below 3, that is, a total below 196608.
    QVERIFY2(difference / (256 * 256) < 3, qPrintable(QString::number(difference / (256.0 * 256.0))));
    // Catches a small but gross fault that the average hides: 300 pixels off by 255 add up to
    // 76500, an average of just over 1, yet they exceed the 255 pixels allowed here.
    QVERIFY2(far_off < 256, qPrintable(QString::number(far_off)));
}

void TestInstall::launcher_runs_the_program_in_the_vault_folder_data() {
    QTest::addColumn<QString>("data_home");    // XDG_DATA_HOME, "-" for unset
    QTest::addColumn<QString>("vault_folder"); // relative to the test's home
    QTest::addColumn<bool>("already_open");    // the folder exists, readable by everyone
    // Turns the literals into QString, because Qt Test insists that a row's values have exactly
    // the types of the columns.
    const auto row = [](const char* name, const char* data_home, const char* vault_folder, bool already_open) {
        QTest::newRow(name) << QString(data_home) << QString(vault_folder) << already_open;
    };
    row("default data folder", "-", ".local/share/corvane-pro", false);
    row("XDG_DATA_HOME", "HOME/data", "data/corvane-pro", false);
    row("relative XDG_DATA_HOME is ignored", "data", ".local/share/corvane-pro", false);
    row("empty XDG_DATA_HOME is ignored", "", ".local/share/corvane-pro", false);
    row("existing folder is closed again", "-", ".local/share/corvane-pro", true);
}

void TestInstall::launcher_runs_the_program_in_the_vault_folder() {
    QFETCH(QString, data_home);
    QFETCH(QString, vault_folder);
    QFETCH(bool, already_open);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString expected = home.filePath(vault_folder);
    if (already_open) {
        QVERIFY(QDir().mkpath(expected));
        // Owner, group and others may enter and read, and the owner may write: mode 0755. The
        // launcher has to bring it back to 0700.
        QVERIFY(QFile::setPermissions(expected, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                    QFileDevice::ExeGroup));
    }
    QProcessEnvironment env = ChildProgram::environment(runtime_.path(), home.path());
    // An empty text is still inserted, so that row tests a variable that is set but empty, unlike
    // "-". In "HOME/data" the marker becomes this run's home; plain "data" stays relative.
    if (data_home != "-")
        env.insert("XDG_DATA_HOME", data_home.replace("HOME", home.path()));

    // Started from another folder, as a desktop starts it, through the entry's own command.
    const QString exec =
        without_quotes(desktop_value(prefix_.filePath("share/applications/" + APP_ID + ".desktop"), "Exec"));
    ChildProgram program(exec, {}, work_.path(), env);
    QVERIFY(program.started());
    // Also stops waiting when the program ends, so an early crash does not cost 15 seconds. The
    // line after it tells the two outcomes apart.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(expected + "/vault.db") || !program.running(), 15000);
    QVERIFY2(program.running(), program.errors().constData());
    const QString proc = QStringLiteral("/proc/%1/").arg(program.pid());
    // The links under /proc hold resolved paths, so the expected side is made canonical as well,
    // in case the temporary folder is reached through a link.
    QCOMPARE(QFileInfo(proc + "cwd").symLinkTarget(), QFileInfo(expected).canonicalFilePath());
    // The process that was started as the launcher must itself have become bin/corvane. A launcher
    // that ran the program as a child process would fail here.
    QCOMPARE(QFileInfo(proc + "exe").symLinkTarget(), QFileInfo(prefix_.filePath("bin/corvane")).canonicalFilePath());
    QCOMPARE(mode_of(expected), mode_t(0700));
}

void TestInstall::the_program_opens_the_usual_vault_unless_told_data() {
    QTest::addColumn<QStringList>("arguments"); // WORK and HOME stand for the folders
    QTest::addColumn<QString>("data_home");     // XDG_DATA_HOME, "-" for unset
    QTest::addColumn<QString>("vault");         // where the vault file must appear
    QTest::addColumn<bool>("private_folder");   // its folder is made the person's alone
    const auto row = [](const char* name, QStringList arguments, const char* data_home, const char* vault,
                        bool private_folder) {
        QTest::newRow(name) << arguments << QString(data_home) << QString(vault) << private_folder;
    };
    row("the usual vault", {}, "-", "HOME/.local/share/corvane-pro/vault.db", true);
    row("the usual vault under XDG_DATA_HOME", {}, "HOME/data", "HOME/data/corvane-pro/vault.db", true);
    row("a relative XDG_DATA_HOME is ignored", {}, "data", "HOME/.local/share/corvane-pro/vault.db", true);
    // XDG_DATA_HOME is set here on purpose: --here must win over it.
    row("--here: the working folder's", {"--here"}, "HOME/data", "WORK/vault.db", false);
    row("--vault PATH", {"--vault", "HOME/elsewhere.db"}, "-", "HOME/elsewhere.db", false);
    row("--vault=PATH, relative", {"--vault=mine.db"}, "-", "WORK/mine.db", false);
}

void TestInstall::the_program_opens_the_usual_vault_unless_told() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, data_home);
    QFETCH(QString, vault);
    QFETCH(bool, private_folder);
    QTemporaryDir home;
    QTemporaryDir work;
    QVERIFY(home.isValid() && work.isValid());
    // Takes the text by value, so the fetched row stays as it was while the markers are replaced.
    const auto place = [&](QString text) { return text.replace("HOME", home.path()).replace("WORK", work.path()); };
    QProcessEnvironment env = ChildProgram::environment(runtime_.path(), home.path());
    if (data_home != "-")
        env.insert("XDG_DATA_HOME", place(data_home));
    for (QString& argument : arguments)
        argument = place(argument);

    // The installed program, started from a terminal in some other folder.
    ChildProgram program(prefix_.filePath("bin/corvane"), arguments, work.path(), env);
    QVERIFY(program.started());
    const QString expected = place(vault);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(expected) || !program.running(), 15000);
    QVERIFY2(program.running(), program.errors().constData());
    // One vault file only: the one asked for.
    QCOMPARE(QFileInfo::exists(work.filePath("vault.db")), expected == work.filePath("vault.db"));
    // Where the person chose the place with --here or --vault, the folder's mode is not checked.
    if (private_folder)
        QCOMPARE(mode_of(QFileInfo(expected).path()), mode_t(0700));
}

void TestInstall::the_program_names_its_options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("output_has");
    QTest::newRow("--help") << QStringList{"--help"} << 0
                            << QStringList{"Usage: corvane [options]", "--vault <PATH>", "--here",
                                           "corvane-pro/vault.db"};
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringList{"corvane " CORVANE_VERSION "\n"};
    // Usage errors end with exit code 2, while --help and --version end with 0.
    QTest::newRow("an unknown option") << QStringList{"--colour"} << 2
                                       << QStringList{"corvane: Unknown option 'colour'.", "corvane --help"};
    QTest::newRow("both vaults") << QStringList{"--here", "--vault", "x.db"} << 2
                                 << QStringList{"--vault and --here do not go together"};
    QTest::newRow("an argument") << QStringList{"file.kdbx"} << 2 << QStringList{"unexpected argument \"file.kdbx\""};
}

void TestInstall::the_program_names_its_options() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    QFETCH(QStringList, output_has);
    // Runs with this process's own environment, not with one from ChildProgram, and waits for the
    // program to end.
    const Run shown = run(prefix_.filePath("bin/corvane"), arguments, work_.path());
    QCOMPARE(shown.exit_code, exit_code);
    for (const QString& text : output_has)
        QVERIFY2(shown.output.contains(text.toUtf8()), shown.output.constData());
    // Nothing was opened, so nothing was made.
    QVERIFY(!QFileInfo::exists(work_.filePath("vault.db")));
    // x.db is the name given in the row that combines --here and --vault.
    QVERIFY(!QFileInfo::exists(work_.filePath("x.db")));
}

void TestInstall::images_are_found_from_another_folder_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("installed, started from another folder") << "installed";
    QTest::newRow("a bare copy of the program") << "bare";
    QTest::newRow("a folder holding images of its own") << "working folder";
}

// The images are part of the program: wherever it runs, it draws its own, and the folder it runs
// in can neither hide them nor replace them.
void TestInstall::images_are_found_from_another_folder() {
    QFETCH(QString, where);
    QTemporaryDir folder;
    QTemporaryDir bare_prefix;
    QVERIFY(folder.isValid() && bare_prefix.isValid());
    if (where == "working folder") {
        // Red images under the names the program once read from its folder.
        QVERIFY(QDir(folder.path()).mkpath("assets") && QDir(folder.path()).mkpath("ui/assets"));
        // Red is a colour that the expected report does not contain, so a picture taken from this
        // folder shows up as "red" instead of "blue" or "white".
        QImage red(40, 40, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(folder.filePath("assets/logo.png")));
        QVERIFY(red.scaled(18, 18).save(folder.filePath("ui/assets/check.png")));
        QVERIFY(red.scaled(12, 8).save(folder.filePath("ui/assets/arrow_up.png")));
    }
    QString prefix = prefix_.path();
    // The prefix then holds nothing but the copied executable, so pictures cannot come from
    // installed files beside it.
    if (where == "bare") {
        prefix = bare_prefix.path();
        QVERIFY(QDir(prefix).mkpath("bin"));
    }
    const QMap<QString, QString> seen = images_seen(prefix, folder.path());
    // An empty map means that the child failed. Checking it first keeps that apart from a wrong
    // picture.
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.value("login_logo"), QStringLiteral("blue"));
    QCOMPARE(seen.value("sidebar_logo"), QStringLiteral("blue"));
    QCOMPARE(seen.value("check_mark"), QStringLiteral("white"));
    QCOMPARE(seen.value("arrows"), QStringLiteral("drawn"));
    QCOMPARE(seen.value("window_icon"), QStringLiteral("set"));
}

void TestInstall::the_package_holds_the_same_files_and_runs() {
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run pack =
        run(QStringLiteral(CPACK_COMMAND),
            {"-G", "DEB", "-B", out.path(), "--config", QStringLiteral(CORVANE_BUILD_DIR "/CPackConfig.cmake")},
            QStringLiteral(CORVANE_BUILD_DIR));
    QVERIFY2(pack.exit_code == 0, pack.output.constData());
    // The architecture is part of the name, so this test expects a package built for amd64.
    const QString deb = out.filePath(QStringLiteral("corvane-pro_" CORVANE_VERSION "_amd64.deb"));
    QVERIFY2(QFileInfo::exists(deb), qPrintable(QDir(out.path()).entryList().join(' ')));

    const Run fields = run("dpkg-deb", {"-f", deb, "Package", "Version", "Architecture", "Depends"});
    QCOMPARE(fields.exit_code, 0);
    QVERIFY(fields.output.contains("Package: corvane-pro\n"));
    QVERIFY(fields.output.contains("Version: " CORVANE_VERSION "\n"));
    QVERIFY(fields.output.contains("Architecture: amd64\n"));
    // Computed from the libraries the program links, not written by hand.
    for (const char* library : {"libqt6widgets6", "libqt6network6", "libargon2-1", "libsqlite3-0", "libssl3"})
        QVERIFY2(fields.output.contains(library), fields.output.constData());

    const QString root = out.filePath("root");
    // dpkg -x just unpacks the files into the folder: it needs no root rights and runs none of the
    // package's scripts.
    const Run unpack = run("dpkg", {"-x", deb, root});
    QVERIFY2(unpack.exit_code == 0, unpack.output.constData());
    // A package holds paths from the root, so usr/ goes in front of each expected name. The same
    // prefix on all of them leaves the sorted order intact.
    QCOMPARE(files_under(root), QStringList(expected_files()).replaceInStrings(QRegularExpression("^"), "usr/"));
    // The entry must name the final place under /usr, neither the prefix used at build time nor
    // the folder it was unpacked into.
    QCOMPARE(without_quotes(desktop_value(root + "/usr/share/applications/" + APP_ID + ".desktop", "Exec")),
             QStringLiteral("/usr/") + LAUNCHER);

    // The unpacked program starts offscreen on the usual vault of a home of its own and keeps
    // running.
    QTemporaryDir folder;
    QTemporaryDir home;
    QVERIFY(folder.isValid() && home.isValid());
    // Started directly and not through the desktop entry, whose path points into the real /usr.
    ChildProgram program(root + "/usr/bin/corvane", {}, folder.path(),
                         ChildProgram::environment(runtime_.path(), home.path()));
    QVERIFY(program.started());
    const QString usual = home.filePath(".local/share/corvane-pro/vault.db");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(usual) || !program.running(), 15000);
    QVERIFY2(program.running(), program.errors().constData());

    // And a program in its bin/ finds the images the package brought.
    const QMap<QString, QString> seen = images_seen(root + "/usr", folder.path());
    QCOMPARE(seen.value("login_logo"), QStringLiteral("blue"));
    QCOMPARE(seen.value("check_mark"), QStringLiteral("white"));
}

int main(int argc, char** argv) {
    // Decided before a QApplication exists, because report_images creates one of its own and a
    // process may have just one at a time.
    if (qEnvironmentVariableIsSet(CHILD_ENV))
        return report_images(argc, argv);
    QApplication app(argc, argv);
    TestInstall test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_install.moc"
