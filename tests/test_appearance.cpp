// What a person sees: the real controller's window at the sizes it opens with and its minimum, in
// the three moments of the themes (dark; light right after applying it; light after the next
// unlock), judged on the pixels it paints. The unlock screen is seen after a lock, wearing the
// theme in force.

#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/cheap_owner.h"
#include "support/foreign_lock.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlock_attempt.h"
#include "support/unlocked_vault.h"
#include "ui/copy_notice.h"
#include "ui/generator_view.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/row_actions_delegate.h"
#include "ui/settings_view.h"
#include "ui/style_res.h"
#include "ui/translations.h"
#include "ui/vault_view.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointF>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRectF>
#include <QScreen>
#include <QScrollArea>
#include <QSizeF>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace {

const QString MASTER = QStringLiteral("appearance under test 77");

int g_argc = 1;
char g_name[] = "test_appearance";
char* g_argv[] = {g_name, nullptr};

// The states reach() brings about. LightApplied looks at the window that was open while the theme
// changed, LightNextUnlock at what is shown after a logout and a second unlock.
enum class Moment { Dark, LightApplied, LightNextUnlock };
// What look_at() can bring up. The credential dialog, the audit dialog and the delete box are
// modal, the tooltip is a top-level widget of its own, and the others are seen in the main stack.
enum class Surface {
    UnlockScreen,
    UnlockChecking,
    Vault,
    Generator,
    Passphrase,
    Settings,
    CredentialDialog,
    CopyNotice,
    AuditDialog,
    DeleteBox,
    Tooltip
};

// Goes into the names of the data rows, so two moments must not share a text. The return after the
// switch serves a value outside the enum.
const char* moment_name(Moment moment) {
    switch (moment) {
    case Moment::Dark:
        return "dark";
    case Moment::LightApplied:
        return "light applied";
    case Moment::LightNextUnlock:
        return "light next unlock";
    }
    return "";
}

const char* surface_name(Surface surface) {
    switch (surface) {
    case Surface::UnlockScreen:
        return "unlock screen";
    case Surface::UnlockChecking:
        return "unlock screen checking";
    case Surface::Vault:
        return "vault";
    case Surface::Generator:
        return "generator";
    case Surface::Passphrase:
        return "generator in passphrase mode";
    case Surface::Settings:
        return "settings";
    case Surface::CredentialDialog:
        return "credential dialog";
    case Surface::CopyNotice:
        return "copy notice";
    case Surface::AuditDialog:
        return "audit dialog";
    case Surface::DeleteBox:
        return "delete box";
    case Surface::Tooltip:
        return "tooltip";
    }
    return "";
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    // Undoes the sRGB curve, which is linear near black: a channel value of 10 (0.039) takes the
    // division, 11 (0.043) the power.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the arguments does not matter. Equal colours give 1, black on white gives (1 +
// 0.05) / (0 + 0.05) = 21, the highest value there is.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// 18 pt, or 14 pt bold: text that 3:1 suffices for.
bool large_text(const QFont& font) {
    // pixelSize() is -1 for a font set in points, so points are converted at 96 per inch: 18 pt is
    // 24 pixels, 14 pt is 18.67, just above the limit for bold.
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    return pixels >= 24.0 || (font.weight() >= QFont::Bold && pixels >= 18.66);
}

// One text found by texts_in() and judged by contrast_failures(). Either colour may be left
// invalid, and is then worked out from the grabbed pixels.
struct Text {
    QString what;
    QRect area; // in the coordinates of the grabbed window
    QColor ink; // invalid: take the most contrasting pixel of the area
    bool large = false;
    QColor behind; // invalid: read from the pixels of the area
};

// Colours that fill at least a twelfth of the area, each averaged over its bucket of similar
// colours; a gradient gives a few buckets, anti-aliased glyph edges none.
QList<QColor> backgrounds(const QImage& image, const QRect& area) {
    struct Bucket {
        int count = 0;
        double r = 0, g = 0, b = 0;
    };
    QHash<int, Bucket> buckets;
    int total = 0;
    // Clipped so that no pixel outside the image is asked for. An area wholly outside leaves total
    // at 0 and the result empty.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The key keeps the top four bits of each channel, so (0x1A, 0x2B, 0x3C) falls into
            // bucket 0x123 together with its near shades.
            Bucket& bucket = buckets[(c.red() >> 4) << 8 | (c.green() >> 4) << 4 | c.blue() >> 4];
            ++bucket.count;
            bucket.r += c.red();
            bucket.g += c.green();
            bucket.b += c.blue();
            ++total;
        }
    }
    QList<QColor> colours;
    // In an area of 1200 pixels a bucket needs 100 of them to count as background. QHash has no
    // fixed order, so neither has the result.
    for (const Bucket& bucket : std::as_const(buckets))
        if (bucket.count * 12 >= total)
            colours << QColor(int(bucket.r / bucket.count), int(bucket.g / bucket.count), int(bucket.b / bucket.count));
    return colours;
}

// Finds the ink of a text whose colour is not known. The search starts from the background colour
// itself, so an empty or evenly filled area gives that colour back.
QColor most_contrasting_pixel(const QImage& image, const QRect& area, const QColor& against) {
    QColor best = against;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (contrast(image.pixelColor(x, y), against) > contrast(best, against))
                best = image.pixelColor(x, y);
    return best;
}

// The part of the widget the person can see, in root's coordinates.
QRect shown_area(QWidget* widget, QWidget* root, const QRect& local) {
    // visibleRegion() leaves out what the parents clip, so a widget scrolled out of its area
    // yields an empty rectangle, and texts_in() then skips it.
    const QRect visible = local.intersected(widget->visibleRegion().boundingRect());
    return visible.isEmpty() ? QRect() : QRect(widget->mapTo(root, visible.topLeft()), visible.size());
}

// A field's 2-pixel frame, which turns PRIMARY with the focus, is not what its text stands on.
QRect inside_border(QWidget* widget) {
    // Takes four pixels off each side, which clears the frame with some room: a field of 200x40 is
    // read over 192x32.
    return widget->rect().adjusted(4, 4, -4, -4);
}

QColor role_colour(QWidget* widget, QPalette::ColorRole role) {
    // An enabled widget is read from the Active group even when its window is not the active one,
    // so the result does not depend on which window has the focus.
    return widget->palette().color(widget->isEnabled() ? QPalette::Active : QPalette::Disabled, role);
}

// Every text the person can see in root, with the colour it is drawn in.
QList<Text> texts_in(QWidget* root) {
    // Walks the visible widgets and asks each kind for its text, the rectangle it stands in and
    // its palette colour. The add step drops blank texts and those with no visible part, and turns
    // the rectangle into root's coordinates.
    QList<Text> texts;
    const auto add = [&](QWidget* widget, const QString& text, const QRect& local, const QColor& ink,
                         const QColor& behind = QColor()) {
        const QRect area = shown_area(widget, root, local);
        if (!area.isEmpty() && !text.trimmed().isEmpty())
            texts << Text{QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), text),
                          area, ink, large_text(widget->font()), behind};
    };
    // findChildren() leaves out root itself, which can be the very widget that holds the text: a
    // tooltip is a label without children.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        if (!widget->isVisible())
            continue;
        // A label that shows a picture has no text to judge. The branches run from the special to
        // the general kind, so their order matters.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->pixmap().isNull())
                add(label, label->text(), label->contentsRect(), role_colour(label, label->foregroundRole()));
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            // QCheckBox is also a QAbstractButton and must be tested first. Its text is measured
            // over the contents rectangle alone, so the indicator's colours do not count as
            // background.
            QStyleOptionButton option;
            option.initFrom(check);
            const QRect contents = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
            add(check, check->text(), contents, role_colour(check, check->foregroundRole()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            add(button, button->text(), button->rect(), role_colour(button, button->foregroundRole()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->hasSelectedText()) {
            // Selected text is drawn in its own pair of colours.
            add(edit, edit->selectedText(), edit->rect(), role_colour(edit, QPalette::HighlightedText),
                role_colour(edit, QPalette::Highlight));
        } else if (edit) {
            // An empty field shows its placeholder, which has a palette colour of its own.
            // displayText() gives the masking characters of a password field rather than the
            // password.
            const bool placeholder = edit->text().isEmpty();
            add(edit, placeholder ? edit->placeholderText() : edit->displayText(), inside_border(edit),
                role_colour(edit, placeholder ? QPalette::PlaceholderText : QPalette::Text));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            add(combo, combo->currentText(), inside_border(combo), role_colour(combo, combo->foregroundRole()));
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            // The section's position already takes scrolling into account, and a hidden section
            // has size 0 and drops out.
            for (int section = 0; section < header->count(); ++section) {
                const QRect rect(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                                 header->height());
                // The invalid colour passed as ink makes contrast_failures() look for it in the
                // pixels.
                add(header->viewport(), header->model()->headerData(section, header->orientation()).toString(), rect,
                    QColor());
            }
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                for (int column = 0; column < table->columnCount(); ++column) {
                    // A cell that was not given an item returns null.
                    const QTableWidgetItem* item = table->item(row, column);
                    if (!item || table->isRowHidden(row))
                        continue;
                    // NoBrush means the item sets no colour of its own and is drawn in the table's
                    // text colour.
                    const QBrush brush = item->foreground();
                    add(table->viewport(), item->text(), table->visualItemRect(item),
                        brush.style() == Qt::NoBrush ? role_colour(table, QPalette::Text) : brush.color());
                }
            }
        }
    }
    return texts;
}

// One line per text whose contrast with what lies behind it is below the target.
QStringList contrast_failures(QWidget* root) {
    // grab() renders the widget itself, so another window lying over it does not spoil the pixels.
    const QImage image = root->grab().toImage();
    // At a scale above 1 the grab has more pixels than the layout: areas are read where they lie in it.
    const qreal ratio = image.devicePixelRatio();
    QStringList failures;
    for (Text text : texts_in(root)) {
        // At a ratio of 2 a text at (10, 20) of size 100x30 is read at (20, 40) over 200x60
        // pixels.
        text.area = QRectF(QPointF(text.area.topLeft()) * ratio, QSizeF(text.area.size()) * ratio).toRect();
        // A background named by the widget, as for selected text, goes before one measured from
        // the pixels.
        QList<QColor> behind = text.behind.isValid() ? QList<QColor>{text.behind} : backgrounds(image, text.area);
        QColor ink = text.ink;
        // Without any background there is nothing to measure the ink against, so such a text is
        // passed over.
        if (!ink.isValid()) {
            if (behind.isEmpty())
                continue;
            ink = most_contrasting_pixel(image, text.area, behind.first());
        }
        // The ink itself can fill a twelfth of a tight box around bold glyphs.
        behind.removeIf([&](const QColor& colour) { return contrast(colour, ink) < 1.1; });
        // An empty list here means the ink could not be told from its background: the ratio stays
        // 1.0 and the text fails. Otherwise the search for the lowest ratio starts at the maximum
        // of 21.
        double worst = behind.isEmpty() ? 1.0 : 21.0;
        QColor worst_colour = ink;
        // The worst background decides, so text on a gradient must be readable over all of its
        // main shades.
        for (const QColor& colour : std::as_const(behind)) {
            if (contrast(ink, colour) < worst) {
                worst = contrast(ink, colour);
                worst_colour = colour;
            }
        }
        const double target = text.large ? 3.0 : 4.5;
        if (worst < target)
            failures << QStringLiteral("%1: %2 on %3 is %4:1, below %5:1")
                            .arg(text.what, ink.name(), worst_colour.name())
                            .arg(worst, 0, 'f', 2)
                            .arg(target, 0, 'f', 1);
    }
    return failures;
}

// The kinds of widget a person operates. fit_failures() holds just these to their minimum size
// hint; labels are measured by their text instead.
bool interactive(QWidget* widget) {
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
           qobject_cast<QSlider*>(widget);
}

// Interactive widgets squeezed below their least size, and labels too small for their text.
QStringList fit_failures(QWidget* root) {
    QStringList failures;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        if (!widget->isVisible())
            continue;
        const QString name = QStringLiteral("%1 \"%2\"")
                                 .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
        // The hint is invalid for a widget that has no opinion on its size, hence the isValid()
        // test. Falling short in one direction is enough to fail.
        const QSize least = widget->minimumSizeHint();
        if (interactive(widget) && least.isValid() &&
            (widget->width() < least.width() || widget->height() < least.height())) {
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            failures << QStringLiteral("%1 %2 is %3x%4, needs %5x%6")
                            .arg(name, button ? button->text() : QString())
                            .arg(widget->width())
                            .arg(widget->height())
                            .arg(least.width())
                            .arg(least.height());
        }
        auto* label = qobject_cast<QLabel*>(widget);
        // Empty labels and those showing a picture have no text that could be cut off.
        if (!label || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect box = label->contentsRect();
        const QFontMetrics metrics(label->font());
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        int needed_width = 0;
        // The widest line decides the width, as a label that does not wrap breaks at newlines
        // alone.
        for (const QString& line : lines)
            needed_width = std::max(needed_width, metrics.horizontalAdvance(line));
        // A wrapping label is asked what height its present width calls for. One that does not
        // wrap needs the font's height for each line: three lines at 17 pixels need 51.
        const int needed_height =
            label->wordWrap() ? label->heightForWidth(label->width()) : metrics.height() * int(lines.size());
        // heightForWidth() includes the label's margins and is compared with its full height,
        // while bare font measurements are compared with the box inside the margins. The width is
        // not judged when the label wraps.
        const bool cut = label->wordWrap() ? needed_height > label->height()
                                           : needed_width > box.width() || needed_height > box.height();
        if (cut)
            failures << QStringLiteral("label \"%1\" is %2x%3, its text needs %4x%5")
                            .arg(label->text())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(needed_width)
                            .arg(needed_height);
    }
    return failures;
}

// A text as the screens show it in the language of the run: the suite runs in English and, with
// LANG set, in German, whose longer words must fit as well.
QString shown(const char* screen, const char* source) {
    // The first argument is the translation context. A text without a translation comes back
    // unchanged, so the English source strings serve as they are.
    return QCoreApplication::translate(screen, source);
}

QString dump(const QStringList& failures) {
    return QStringLiteral("\n  ") + failures.join(QStringLiteral("\n  "));
}

} // namespace

// Lets QTest carry the two enums in its data columns and hand them back through QFETCH.
Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Surface)

class TestAppearance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() before and cleanup() after every data row, so each row gets a directory,
    // a vault and an application object of its own.
    void init();
    void cleanup();

    void opens_at_its_size_and_keeps_the_persons_size();
    void logo_is_sharp_data();
    void logo_is_sharp();
    void everything_fits_data();
    void everything_fits();
    void text_is_readable_data();
    void text_is_readable();
    void buttons_paint_their_own_colour_data();
    void buttons_paint_their_own_colour();

private:
    // Must come after init() has changed into the temporary directory and filled the vault. Waits
    // until the window is exposed, since sizes and pixels are read from it.
    void start() {
        app_ = std::make_unique<CorvaneApp>(g_argc, g_argv);
        QVERIFY(QTest::qWaitForWindowExposed(app_->main_stack()));
    }
    // Needs start() first, and a login view that is ready for the password. Settles at the end so
    // that callers measure a finished layout.
    void unlock() {
        QVERIFY(!UnlockAttempt::run(*app_->login_view(), MASTER).seen);
        QVERIFY(app_->main_window());
        settle();
    }
    // Lets layouts, polish and deferred resizes run.
    static void settle() {
        // Handling one event can post others, such as a layout request that leads to a resize, so
        // a single round would not be enough.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void reach(Moment moment);
    void show_screen(Surface surface);
    // Shows the surface inside the running window and hands its top-level widget to look.
    void look_at(Surface surface, const std::function<void(QWidget*)>& look);

    // The working directory from before the tests, to which cleanup() returns.
    QString root_;
    // Holds the files of one row and must outlive app_, which cleanup() therefore destroys first.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CorvaneApp> app_;
    Translations translations_;
};

void TestAppearance::initTestCase() {
    // Has to be read before init() changes the directory for the first time.
    root_ = QDir::currentPath();
    translations_.install(*qApp, Translations::wanted_languages(QProcessEnvironment::systemEnvironment()));
}

void TestAppearance::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The lock in look_at() opens vault.db by its relative name, so the current directory must be
    // the one that belongs to this row.
    QVERIFY(QDir::setCurrent(dir_->path()));
    // A style sheet set on the application outlives a row, so each one starts from none.
    qApp->setStyleSheet(QString());

    // Both db and the vault opened from it are locals and are gone before start() creates the
    // application object on the same files.
    DatabaseService db;
    CheapOwner::create(db, MASTER);
    const std::unique_ptr<Vault> vault = AuthService(db).unlock(MASTER);
    QVERIFY(vault);
    // look_at() opens, copies from and asks to delete row 0, so there must be at least one entry.
    // Webmail and Bank share a password, GitHub has a different one.
    vault->add(plain(QStringLiteral("GitHub"), QStringLiteral("dev@example.org"), QStringLiteral("q7#Lw!2vR9zX$mTe")));
    vault->add(plain(QStringLiteral("Webmail"), QStringLiteral("anna.berg@example.org"), QStringLiteral("summer2024")));
    vault->add(plain(QStringLiteral("Bank"), QStringLiteral("anna.berg"), QStringLiteral("summer2024")));
}

// Undoes a row in the order its parts depend on each other: the application, what it left for
// later deletion, the theme, then the directory.
void TestAppearance::cleanup() {
    app_.reset();
    // Objects given to deleteLater() are deleted now, before the next row starts, rather than
    // whenever an event loop gets to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The theme is applied to qApp, which all rows share, so a light row would otherwise colour
    // the next one.
    StyleRes::apply(*qApp, Theme::Dark);
    qApp->setStyleSheet(QString());
    // Leaves the temporary directory before it is removed.
    QDir::setCurrent(root_);
    dir_.reset();
}

// Starts the application, unlocks it and, for the light moments, changes the theme through the
// settings as a person would. Ends with the vault unlocked, which show_screen() relies on.
void TestAppearance::reach(Moment moment) {
    start();
    unlock();
    if (moment == Moment::Dark)
        return;
    // View 2 holds the settings, and entry 1 of the theme list is the light one, as the comparison
    // of style sheets below confirms.
    app_->main_window()->switch_view(2);
    app_->settings_view()->combo_theme()->setCurrentIndex(1);
    {
        // The log has to exist before the click, as it records the message box that the click
        // brings up.
        Modal::BoxLog saved;
        Person::click(
            Person::button_with_text(app_->settings_view(), shown("SettingsView", "Apply Configuration Changes")));
        QCOMPARE(saved.last().title, shown("SettingsView", "Safe"));
    }
    // Makes sure the light theme is really in force; otherwise the light rows would judge dark
    // pixels.
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Light));
    app_->main_window()->switch_view(0);
    settle();
    // The theme was set before the logout, so this second unlock shows whether it carries over.
    if (moment == Moment::LightNextUnlock) {
        app_->logout();
        unlock();
    }
}

// Goes to the screen a surface belongs to by clicking its navigation button. Surfaces other than
// the generator's two modes and the settings start from the vault, including the unlock screens,
// which look_at() reaches by logging out from there.
void TestAppearance::show_screen(Surface surface) {
    const bool generator = surface == Surface::Generator || surface == Surface::Passphrase;
    const int slot = generator ? 1 : surface == Surface::Settings ? 2 : 0;
    MainWindow* window = app_->main_window();
    Person::click(slot == 0 ? window->btn_vault() : slot == 1 ? window->btn_generator() : window->btn_settings());
    // The mode is set in both cases, so the result does not depend on what the combo box showed
    // before.
    if (generator)
        app_->generator_view()->mode_combo()->setCurrentIndex(surface == Surface::Passphrase ? 1 : 0);
    settle();
}

// Brings up the surface, calls look while it is showing, then puts it away again. Needs an
// unlocked application, so reach() comes first. Measurements must be taken inside look, because a
// dialog or tooltip is gone once this returns.
void TestAppearance::look_at(Surface surface, const std::function<void(QWidget*)>& look) {
    show_screen(surface);
    VaultView* vault = app_->vault_view();
    bool seen = false;
    const auto open = [&](const std::function<void()>& action, const std::function<void(QWidget*)>& answer) {
        // Registered before the action, because seen is checked as soon as the action returns. The
        // modal is first exposed and settled, then looked at, then answered so that it closes.
        Modal::answer([&, answer](QWidget* modal) {
            QVERIFY(QTest::qWaitForWindowExposed(modal));
            settle();
            seen = true;
            look(modal);
            answer(modal);
        });
        action();
        // Fails when the action brought up no modal, as look would then not have run at all.
        QVERIFY2(seen, surface_name(surface));
    };
    // Falls back to closing the modal when it is no message box or lacks that button, so an
    // unexpected dialog does not leave the test waiting inside it.
    const auto press = [](QMessageBox::StandardButton which) {
        return [which](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box && box->button(which))
                box->button(which)->click();
            else
                modal->close();
        };
    };
    // Rejecting leaves the dialog without accepting what it holds.
    const auto reject = [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    };
    switch (surface) {
    case Surface::UnlockScreen:
        app_->logout();
        settle();
        look(app_->main_stack());
        return;
    case Surface::UnlockChecking: {
        app_->logout();
        settle();
        LoginView* login = app_->login_view();
        // Held at its record of the unlock, the check stays under way while the window paints.
        // Let go before looking: the result is taken only once the event loop runs again.
        ForeignLock other(QStringLiteral("vault.db"), ForeignLock::Kind::Write);
        login->pass_input()->setText(MASTER);
        login->handle_action();
        settle();
        other.release();
        // Confirms that the check is still under way, for otherwise the ordinary screen would be
        // judged. A look passed for this surface must not run the event loop, or the checking
        // state could end under it.
        QVERIFY(login->busy());
        QCOMPARE(login->btn_action()->text(), shown("LoginView", "Unlocking…"));
        look(app_->main_stack());
        // Lets the unlock finish, so that no check is still running when cleanup() destroys the
        // application object.
        QVERIFY(UnlockAttempt::wait(login));
        return;
    }
    case Surface::Vault:
    case Surface::Generator:
    case Surface::Passphrase:
    case Surface::Settings:
        look(app_->main_stack());
        return;
    case Surface::CredentialDialog:
        return open([&] { vault->on_row_double_clicked(vault->model()->index(0, 0)); }, reject);
    case Surface::CopyNotice:
        // A line inside the window, never a box of its own.
        Person::click_row_button(vault->table(), 0, RowActionsDelegate::tooltip(RowActionsDelegate::Button::Copy));
        // Checks both halves of that: no modal is up, and the notice is visible with a text in it.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(vault->copy_notice()->isVisible() && !vault->copy_notice()->text().isEmpty());
        settle();
        look(app_->main_stack());
        return;
    case Surface::AuditDialog:
        return open([&] { Person::click(Person::button_with_text(vault, shown("VaultView", "🛡️ Audit"))); },
                    reject);
    case Surface::DeleteBox:
        return open(
            [&] {
                Person::click_row_button(vault->table(), 0,
                                         RowActionsDelegate::tooltip(RowActionsDelegate::Button::Delete));
            },
            press(QMessageBox::No));
    case Surface::Tooltip: {
        // As a person's hover asks for it: the delegate answers for the painted button.
        QTableView* table = vault->table();
        // The row's buttons are painted by a delegate and are not widgets, so the hover is aimed
        // at the centre of the painted area, in the viewport's coordinates.
        const QPoint at =
            Person::row_button(table, 0, RowActionsDelegate::tooltip(RowActionsDelegate::Button::Copy)).center();
        QHelpEvent hover(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &hover);
        QWidget* tip = nullptr;
        // Qt shows a tooltip in a private class, so it is looked up by class name among the
        // top-level widgets. The search is repeated until one is visible or the time is up.
        QTRY_VERIFY((tip = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible())
                    return top;
            return static_cast<QWidget*>(nullptr);
        }()));
        settle();
        look(tip);
        // Hidden by hand so that it does not linger into what follows.
        QToolTip::hideText();
        return;
    }
    }
}

void TestAppearance::opens_at_its_size_and_keeps_the_persons_size() {
    start();
    QStackedWidget* window = app_->main_stack();
    // No larger than the room the screen leaves, however it is scaled, down to the least size.
    const QSize room = window->screen()->availableSize();
    // A screen with 1920x1080 free gives 1100x750, one with 1050x720 gives just that, and one with
    // 800x600 gives the minimum of 1000x700 although it does not fit.
    const QSize opening = QSize(1100, 750).boundedTo(room).expandedTo(QSize(1000, 700));
    QCOMPARE(window->size(), opening);
    // On a smaller screen the minimum size wins, so fitting into the room can be asked for only
    // from 1000x700 up.
    if (room.width() >= 1000 && room.height() >= 700)
        QVERIFY(window->width() <= room.width() && window->height() <= room.height());
    QCOMPARE(window->minimumSize(), QSize(1000, 700));
    unlock();
    // Unlocking swaps what the window shows and must not change its size.
    QCOMPARE(window->size(), opening);

    // A size the person chose survives a lock and the next unlock, and the minimum holds.
    window->resize(1240, 790);
    app_->logout();
    unlock();
    QCOMPARE(window->size(), QSize(1240, 790));
    // A resize below the minimum is raised to it, in width and height alike.
    window->resize(640, 480);
    QCOMPARE(window->size(), QSize(1000, 700));
}

// The side is in layout units, before the screen's scale is applied.
void TestAppearance::logo_is_sharp_data() {
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<int>("side");
    QTest::newRow("unlock screen") << false << 80;
    QTest::newRow("sidebar") << true << 64;
}

void TestAppearance::logo_is_sharp() {
    QFETCH(bool, unlocked);
    QFETCH(int, side);
    start();
    if (unlocked)
        unlock();
    // The unlock screen and the main window each have their own logo, so the search is confined to
    // the one being tested.
    QWidget* screen = unlocked ? static_cast<QWidget*>(app_->main_window()) : app_->login_view();
    QPixmap logo;
    // The picture is told from text labels by its pixmap; if there were several, the last one
    // found would be used.
    for (const QLabel* label : screen->findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            logo = label->pixmap();
    QVERIFY(!logo.isNull());
    // As many pixels as the screen shows for it: an image drawn larger than it is looks blurred.
    const qreal ratio = screen->devicePixelRatio();
    // With a ratio of 1.25 the sidebar's logo of 64 must have 80x80 pixels and carry that ratio
    // itself, so that it is drawn one to one.
    QCOMPARE(logo.devicePixelRatio(), ratio);
    QCOMPARE(logo.size(), (QSizeF(side, side) * ratio).toSize());
}

// Two sizes, two moments and seven surfaces make 28 rows. The sizes are the minimum and the usual
// opening size.
void TestAppearance::everything_fits_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<Surface>("surface");
    for (const QSize size : {QSize(1000, 700), QSize(1100, 750)})
        for (const Moment moment : {Moment::Dark, Moment::LightNextUnlock})
            for (const Surface surface : {Surface::Vault, Surface::Generator, Surface::Passphrase, Surface::Settings,
                                          Surface::CredentialDialog, Surface::CopyNotice, Surface::AuditDialog})
                QTest::addRow("%dx%d %s %s", size.width(), size.height(), moment_name(moment), surface_name(surface))
                    << size << moment << surface;
}

void TestAppearance::everything_fits() {
    QFETCH(QSize, size);
    QFETCH(Moment, moment);
    QFETCH(Surface, surface);
    reach(moment);
    // Resized after the unlock and compared once settled, so a size that was refused or changed
    // fails here and is not measured under the wrong name.
    app_->main_stack()->resize(size);
    settle();
    QCOMPARE(app_->main_stack()->size(), size);

    // Collected inside the callback and judged after it: a failing QVERIFY2 in there would return
    // from the lambda alone.
    QStringList failures;
    look_at(surface, [&](QWidget* root) { failures = fit_failures(root); });
    QVERIFY2(failures.isEmpty(), qPrintable(dump(failures)));
}

// Three moments and eleven surfaces make 33 rows, the two unlock screens among them, so they are
// judged in the light theme as well.
void TestAppearance::text_is_readable_data() {
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<Surface>("surface");
    for (const Moment moment : {Moment::Dark, Moment::LightApplied, Moment::LightNextUnlock})
        for (const Surface surface :
             {Surface::UnlockScreen, Surface::UnlockChecking, Surface::Vault, Surface::Generator, Surface::Passphrase,
              Surface::Settings, Surface::CredentialDialog, Surface::CopyNotice, Surface::AuditDialog,
              Surface::DeleteBox, Surface::Tooltip})
            QTest::addRow("%s %s", moment_name(moment), surface_name(surface)) << moment << surface;
}

void TestAppearance::text_is_readable() {
    QFETCH(Moment, moment);
    QFETCH(Surface, surface);
    reach(moment);

    QStringList failures;
    int walked = 0;
    // Both calls need the surface on the screen, so the number of texts is taken here too and
    // checked afterwards.
    look_at(surface, [&](QWidget* root) {
        walked = int(texts_in(root).size());
        failures = contrast_failures(root);
    });
    // A walk that found nothing to read would prove nothing.
    QVERIFY(walked > 0);
    QVERIFY2(failures.isEmpty(), qPrintable(dump(failures)));
}

void TestAppearance::buttons_paint_their_own_colour_data() {
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<Surface>("surface");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("expected");
    // In each pair the first colour is for the dark theme, the second for both light moments.
    const std::pair<QColor, QColor> accent{QColor(0x00, 0xA8, 0xFF), QColor(0x00, 0x61, 0xE0)};
    // The destructive answer wears the danger colour, the safe one the accent of every button.
    const std::pair<QColor, QColor> danger{QColor(0xFF, 0x52, 0x52), QColor(0xD9, 0x30, 0x25)};
    // The texts are in the language of the run, because the button is found by comparing them with
    // what it shows. Five buttons in three moments make 15 rows.
    const QList<std::tuple<Surface, QString, std::pair<QColor, QColor>>> buttons{
        {Surface::Vault, shown("VaultView", "➕ Add New"), accent},
        {Surface::Generator, shown("GeneratorView", "\U0001F504 Generate New Password"), accent},
        {Surface::Settings, shown("SettingsView", "Apply Configuration Changes"), accent},
        {Surface::DeleteBox, shown("VaultActions", "Delete"), danger},
        {Surface::DeleteBox, shown("VaultActions", "Keep"), accent}};
    for (const Moment moment : {Moment::Dark, Moment::LightApplied, Moment::LightNextUnlock})
        for (const auto& [surface, text, colours] : buttons)
            QTest::addRow("%s %s %s", moment_name(moment), surface_name(surface), qPrintable(text))
                << moment << surface << text << (moment == Moment::Dark ? colours.first : colours.second);
}

void TestAppearance::buttons_paint_their_own_colour() {
    QFETCH(Moment, moment);
    QFETCH(Surface, surface);
    QFETCH(QString, button);
    QFETCH(QColor, expected);
    reach(moment);

    // Stays invalid when the button is not found, which the first check after look_at() reports by
    // the button's name.
    QColor painted;
    QColor container;
    look_at(surface, [&](QWidget* root) {
        // Windows of earlier unlocks stay hidden children of the stack until they are deleted.
        QPushButton* found = nullptr;
        for (QPushButton* candidate : root->findChildren<QPushButton*>())
            if (candidate->isVisible() && candidate->text() == button)
                found = candidate;
        if (!found)
            return;
        // Scrolled into view first, as the person would.
        for (QWidget* up = found->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up))
                scroll->ensureWidgetVisible(found);
        // The scrolling has to take effect before the grab, or the pixel would be read from the
        // old position.
        settle();
        // Left of the text, clear of the rounded corners: the button's own background.
        const QImage image = root->grab().toImage();
        // Eight units in from the left edge at half height. For a button at (100, 50) that is 40
        // high, a ratio of 2 reads pixel (216, 140).
        const QPointF left = QPointF(found->mapTo(root, QPoint(8, found->height() / 2))) * image.devicePixelRatio();
        painted = image.pixelColor(left.toPoint());
        QWidget* window = app_->main_stack();
        // The container's colour is one pixel near the corner of the widget around the content
        // stack. It is taken from the main window even when the button is in the delete box.
        QWidget* content = app_->main_window()->content_stack()->parentWidget();
        container = window->grab(QRect(content->mapTo(window, QPoint(4, 4)), QSize(1, 1))).toImage().pixelColor(0, 0);
    });
    QVERIFY2(painted.isValid(), qPrintable(button));
    // Catches a button that lost its fill and shows the background through, whatever its expected
    // colour is.
    QVERIFY2(
        contrast(painted, container) > 2.0,
        qPrintable(QStringLiteral("%1 paints %2, the container is %3").arg(button, painted.name(), container.name())));
    // Allows 24 steps in each channel: for an expected green of 168, values from 144 to 192 pass.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
    QVERIFY2(
        near(painted.red(), expected.red()) && near(painted.green(), expected.green()) &&
            near(painted.blue(), expected.blue()),
        qPrintable(QStringLiteral("%1 paints %2, expected about %3").arg(button, painted.name(), expected.name())));
}

// Creates the QApplication before the test object runs, so qApp is ready in initTestCase().
QTEST_MAIN(TestAppearance)
#include "test_appearance.moc"
