/*
 * Drives the password generator screen as a user would, through its slider, check boxes, combo
 * box, separator field and buttons, and checks what it then shows, copies and announces. Every
 * test starts from a newly built view that init creates and cleanup destroys; functions ending in
 * _data supply rows to the test of the same name. Passwords are random, so the tests check length,
 * character pool, list membership and difference from earlier results instead of fixed text.
 * Ratings are recomputed from the shown password through GeneratorService and compared with the
 * label. Tests that depend on geometry or visibility show the window and wait until it is exposed.
 */
#include "core/quality/generator_service.h"
#include "core/quality/passphrase_service.h"
#include "support/modal.h"
#include "ui/generator_view.h"
#include "ui/style_res.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Compares with the raw text, so an ampersand in a label would have to be given as the button
// stores it. The first match in child order wins, and a label that matches nothing gives null.
QPushButton* button_with_text(QWidget* root, const QString& text) {
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// What a button draws of its text: "&&" shows as "&", a single "&" marks a shortcut and is not drawn.
QString drawn_text(const QString& text) {
    QString drawn;
    // For "#$&&" the loop copies "#" and "$", skips the first ampersand and copies the second,
    // giving "#$&". For "a&b" the marker is skipped and "ab" remains.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // The increment steps over the marker, and the bounds check must come before text[i]
            // is read again: an ampersand at the very end has no character after it and is
            // dropped.
            if (++i == text.size())
                break;
        }
        drawn += text[i];
    }
    return drawn;
}

// The pending clears that ClipboardService keeps on the application object.
QList<QTimer*> active_app_timers() {
    QList<QTimer*> timers;
    // Direct children are enough here, and searching deeper would also pick up timers belonging to
    // other objects below the application.
    for (auto* timer : qApp->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (timer->isActive())
            timers.append(timer);
    return timers;
}

} // namespace

class TestGeneratorView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void builds_the_screen_with_a_password();
    void each_trigger_makes_a_new_password_data();
    void each_trigger_makes_a_new_password();
    void resizing_replaces_the_password_at_every_step();
    void length_label_shows_the_bare_number_data();
    void length_label_shows_the_bare_number();
    void unchecking_every_class_uses_the_fallback_pool();
    void strength_bar_follows_the_rating_data();
    void strength_bar_follows_the_rating();
    void copy_puts_the_shown_password_with_the_default_delay();
    void passphrase_mode_draws_words_from_the_list_data();
    void passphrase_mode_draws_words_from_the_list();
    void unusable_separator_shows_no_passphrase_data();
    void unusable_separator_shows_no_passphrase();
    void changed_settings_are_announced_data();
    void changed_settings_are_announced();

private:
    // Qt Test calls init and cleanup around each data row too, so a setting changed in one row
    // cannot carry over into the next.
    std::unique_ptr<GeneratorView> view_;
};

void TestGeneratorView::initTestCase() {
    // Applied once, before a view exists, because the card border that the margin checks add in
    // comes from this style sheet.
    StyleRes::apply(*qApp, Theme::Dark);
}

void TestGeneratorView::init() {
    // The screen needs no vault: it makes passwords and reads nothing of the file.
    view_ = std::make_unique<GeneratorView>();
}

void TestGeneratorView::cleanup() {
    // Destroying the view also ends the connections made to its signals, whose receiver is the
    // test object that lives on.
    view_.reset();
}

void TestGeneratorView::builds_the_screen_with_a_password() {
    GeneratorView& view = *view_;

    // Generated once while building, before anything is shown or resized.
    QCOMPARE(view.password_display()->text().size(), 16);
    QVERIFY(view.password_display()->isReadOnly());
    QCOMPARE(view.password_display()->objectName(), QStringLiteral("password_display"));
    // The password differs on each run, so the expected rating is worked out from the text on
    // screen instead of being written down.
    const StrengthResult strength = GeneratorService::check_strength(view.password_display()->text());
    QCOMPARE(view.strength_label()->text(), QStringLiteral("Strength: ") + strength.rating);

    // The content scrolls when the window is too low for it.
    auto* scroll = view.findChild<QScrollArea*>();
    QVERIFY(scroll && scroll->widgetResizable());
    QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto* layout = scroll->widget()->layout();
    QCOMPARE(layout->contentsMargins(), QMargins(40, 30, 40, 20));
    QCOMPARE(layout->spacing(), 16);

    QStringList labels;
    // Joining name and text lets one lookup check both on the same label. A label without an
    // object name starts with the bar, as in "|Password Length".
    for (auto* label : view.findChildren<QLabel*>())
        labels << label->objectName() + QLatin1Char('|') + label->text();
    QVERIFY(labels.contains(QStringLiteral("heading|Password Generator")));
    QVERIFY(labels.contains(
        QStringLiteral("detail_text|Create cryptographically strong passwords locally using random selection.")));
    QVERIFY(labels.contains(QStringLiteral("|Password Length")));

    QCOMPARE(view.strength_label()->objectName(), QStringLiteral("detail_text"));
    QCOMPARE(view.strength_label()->styleSheet(), QStringLiteral("font-weight: bold; margin-top: 10px;"));

    // Coloured by the application sheet's rule for this name, so the track follows the theme.
    QCOMPARE(view.strength_container()->objectName(), QStringLiteral("strength_track"));
    QVERIFY(view.strength_container()->styleSheet().isEmpty());
    QCOMPARE(view.strength_container()->minimumHeight(), 10);
    QCOMPARE(view.strength_container()->maximumHeight(), 10);
    // With no layout on the track, nothing rearranges the bar inside it: its position and width
    // are those set on it directly.
    QVERIFY(view.strength_container()->layout() == nullptr);
    QCOMPARE(view.strength_bar()->parentWidget(), view.strength_container());
    QCOMPARE(view.strength_bar()->pos(), QPoint(0, 0));
    QCOMPARE(view.strength_bar()->objectName(), QStringLiteral("strength_bar"));
    QCOMPARE(view.strength_bar()->maximumHeight(), 10);
    QVERIFY(view.strength_bar()->styleSheet().startsWith(QStringLiteral("background-color: #")));
    QCOMPARE(view.length_label()->text(), QStringLiteral("16"));
    QCOMPARE(view.length_label()->objectName(), QStringLiteral("length_value"));
    QVERIFY(view.length_label()->styleSheet().isEmpty());

    QCOMPARE(view.length_slider()->orientation(), Qt::Horizontal);
    QCOMPARE(view.length_slider()->minimum(), 8);
    QCOMPARE(view.length_slider()->maximum(), 64);
    QCOMPARE(view.length_slider()->value(), 16);

    const QList<QCheckBox*> boxes{view.cb_upper(), view.cb_lower(), view.cb_digits(), view.cb_symbols()};
    const QStringList box_texts{QStringLiteral("ABC"), QStringLiteral("abc"), QStringLiteral("123"),
                                QStringLiteral("#$&")};
    for (int i = 0; i < boxes.size(); ++i) {
        // Compared as drawn, since a check box has to store "&&" to show one ampersand.
        QCOMPARE(drawn_text(boxes[i]->text()), box_texts[i]);
        QVERIFY(boxes[i]->isChecked());
    }
    // Left to right in the order upper, lower, digits, symbols.
    view.resize(900, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // x() is relative to the parent widget, so the comparison means something only while the four
    // boxes share one parent. Positions are read after the window is exposed, when the layout has
    // placed them.
    for (int i = 1; i < boxes.size(); ++i)
        QVERIFY(boxes[i - 1]->x() < boxes[i]->x());

    QList<QFrame*> cards;
    // QLabel and QScrollArea are frames as well, so the search returns far more than the cards and
    // the object name has to sort them out.
    for (auto* frame : view.findChildren<QFrame*>())
        if (frame->objectName() == QLatin1String("card"))
            cards << frame;
    // Stops the test before cards[0] and cards[1] are indexed. The ancestor checks that follow
    // confirm which card is which.
    QCOMPARE(cards.size(), 2);
    QVERIFY(cards[0]->isAncestorOf(view.password_display()));
    // The card's style-sheet border adds its width to the margins set on the frame.
    QCOMPARE(cards[0]->contentsMargins(), QMargins(16, 12, 16, 12) + cards[0]->frameWidth());
    QVERIFY(cards[1]->isAncestorOf(view.length_slider()));
    QCOMPARE(cards[1]->contentsMargins(), QMargins(16, 12, 16, 12) + cards[1]->frameWidth());

    QPushButton* copy = button_with_text(&view, QString::fromUtf8("\xF0\x9F\x93\x8B Copy"));
    QVERIFY(copy);
    QCOMPARE(copy->objectName(), QStringLiteral("secondary"));
    QCOMPARE(copy->minimumSize(), QSize(120, 45));
    QCOMPARE(copy->maximumSize(), QSize(120, 45));
    QVERIFY(cards[0]->isAncestorOf(copy));
    QPushButton* generate = button_with_text(&view, QString::fromUtf8("\xF0\x9F\x94\x84 Generate New Password"));
    QVERIFY(generate);
    QCOMPARE(generate->objectName(), QStringLiteral("accent_btn"));
    QCOMPARE(generate->minimumHeight(), 60);
    QCOMPARE(generate->maximumHeight(), 60);

    // Top to bottom: title, result card, strength label, track, options card, generate button.
    QVERIFY(cards[0]->y() < view.strength_label()->y());
    QVERIFY(view.strength_label()->y() < view.strength_container()->y());
    QVERIFY(view.strength_container()->y() < cards[1]->y());
    QVERIFY(cards[1]->y() < generate->y());
}

void TestGeneratorView::each_trigger_makes_a_new_password_data() {
    QTest::addColumn<QString>("trigger");
    // The string serves as both row name and trigger. A new name needs its own branch in the test,
    // or it runs the resize branch at the end of the chain.
    for (const char* trigger : {"slider", "upper", "lower", "digits", "symbols", "recheck", "button", "resize"})
        QTest::newRow(trigger) << QString::fromLatin1(trigger);
}

void TestGeneratorView::each_trigger_makes_a_new_password() {
    QFETCH(QString, trigger);
    GeneratorView& view = *view_;
    view.resize(800, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Taken after the window is exposed, because a resize also makes a new password and one caused
    // by showing the window must not count as the trigger's work.
    const QString before = view.password_display()->text();

    if (trigger == QLatin1String("slider")) {
        view.length_slider()->setValue(17);
        QCOMPARE(view.password_display()->text().size(), 17);
    } else if (trigger == QLatin1String("upper")) {
        // Every class starts checked, so the click turns this one off and leaves three to draw
        // from.
        view.cb_upper()->click();
    } else if (trigger == QLatin1String("lower")) {
        view.cb_lower()->click();
    } else if (trigger == QLatin1String("digits")) {
        view.cb_digits()->click();
    } else if (trigger == QLatin1String("symbols")) {
        view.cb_symbols()->click();
    } else if (trigger == QLatin1String("recheck")) {
        // Both directions have to generate: the password after unchecking is kept, so that
        // checking the box again can be told apart from it.
        view.cb_upper()->setChecked(false);
        const QString unchecked = view.password_display()->text();
        QVERIFY(unchecked != before);
        view.cb_upper()->setChecked(true);
        QVERIFY(view.password_display()->text() != unchecked);
    } else if (trigger == QLatin1String("button")) {
        button_with_text(&view, QString::fromUtf8("\xF0\x9F\x94\x84 Generate New Password"))->click();
    } else {
        view.resize(view.width() + 30, view.height());
        // The resize may reach the view after the call returns, so the text is polled. The other
        // triggers act before their call returns and are checked at once.
        QTRY_VERIFY(view.password_display()->text() != before);
    }
    QVERIFY(view.password_display()->text() != before);
    const StrengthResult strength = GeneratorService::check_strength(view.password_display()->text());
    QCOMPARE(view.strength_label()->text(), QStringLiteral("Strength: ") + strength.rating);

    // The copy button is no trigger.
    const QString shown = view.password_display()->text();
    button_with_text(&view, QString::fromUtf8("\xF0\x9F\x93\x8B Copy"))->click();
    QCOMPARE(view.password_display()->text(), shown);
}

void TestGeneratorView::resizing_replaces_the_password_at_every_step() {
    // As in the application: the screen inside a window whose size the user changes.
    QWidget window;
    // The window owns its layout and, once added, the view, so both go when the window leaves
    // scope. The fixture's own view_ stays unused and hidden in this test.
    auto* layout = new QVBoxLayout(&window);
    GeneratorView* view = new GeneratorView;
    layout->addWidget(view);
    window.resize(900, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList seen{view->password_display()->text()};
    for (int step = 1; step <= 3; ++step) {
        window.resize(900 + 20 * step, 800 + 10 * step);
        // The new password must differ from all collected so far, not just from the last one, so
        // switching back and forth between two values would fail too. The sizes run 920 x 810, 940
        // x 820 and 960 x 830.
        QTRY_VERIFY(!seen.contains(view->password_display()->text()));
        seen << view->password_display()->text();
    }

    // A copy after the resize takes what is shown now.
    button_with_text(view, QString::fromUtf8("\xF0\x9F\x93\x8B Copy"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), seen.last());
}

void TestGeneratorView::length_label_shows_the_bare_number_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("minimum") << 8 << 8;
    QTest::newRow("middle") << 33 << 33;
    QTest::newRow("maximum") << 64 << 64;
    // The slider bounds what it is given to 8 through 64, so 3 is shown as 8 and 99 as 64. Label
    // and password must both follow the bounded value, not the requested one.
    QTest::newRow("below the range") << 3 << 8;
    QTest::newRow("above the range") << 99 << 64;
}

void TestGeneratorView::length_label_shows_the_bare_number() {
    QFETCH(int, value);
    QFETCH(int, expected);
    view_->length_slider()->setValue(value);
    QCOMPARE(view_->length_label()->text(), QString::number(expected));
    QCOMPARE(view_->password_display()->text().size(), expected);
}

void TestGeneratorView::unchecking_every_class_uses_the_fallback_pool() {
    GeneratorView& view = *view_;
    for (QCheckBox* box : {view.cb_upper(), view.cb_lower(), view.cb_digits(), view.cb_symbols()})
        box->setChecked(false);
    // Checked again in a second pass, so that a view which ticks a box back when the last one is
    // cleared would be noticed.
    for (QCheckBox* box : {view.cb_upper(), view.cb_lower(), view.cb_digits(), view.cb_symbols()})
        QVERIFY(!box->isChecked());

    // 26 letters and 10 digits make 36 characters, used although the boxes for lower case and
    // digits are off as well.
    const QString fallback = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    view.length_slider()->setValue(64);
    // 20 rounds of 64 characters give 1280 draws. If the pool held a single extra character, the
    // chance of missing it would be (36/37)^1280, about e^-35.
    for (int round = 0; round < 20; ++round) {
        view.generate();
        const QString password = view.password_display()->text();
        QCOMPARE(password.size(), 64);
        for (QChar c : password)
            QVERIFY2(fallback.contains(c), qPrintable(password));
    }
}

void TestGeneratorView::strength_bar_follows_the_rating_data() {
    QTest::addColumn<QString>("rating");
    QTest::addColumn<QString>("colour");
    // The widths are shares of a 523 px track cut to whole pixels: 0.2 gives 104.6 and so 104, 0.4
    // gives 209, 0.6 gives 313, 0.8 gives 418, 0.9 gives 470, and the full track is 523.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");
    // In the order upper, lower, digits, symbols, which must match the list of boxes in the test.
    QTest::addColumn<QList<bool>>("classes");

    // Character classes chosen so that the rating is reached: always, or nearly always.
    QTest::newRow("Weak") << "Weak"
                          << "#e74c3c" << 104 << 8 << QList<bool>{false, false, false, true};
    QTest::newRow("Fair") << "Fair"
                          << "#e67e22" << 209 << 8 << QList<bool>{true, false, false, false};
    // The same single class as the Fair row; the length, 12 instead of 8, is what lifts the
    // rating.
    QTest::newRow("Good") << "Good"
                          << "#3498db" << 313 << 12 << QList<bool>{true, false, false, false};
    QTest::newRow("Strong") << "Strong"
                            << "#2ecc71" << 418 << 64 << QList<bool>{true, true, false, false};
    // The three longest rows share the length of 64 and differ in the number of classes: two,
    // three and four.
    QTest::newRow("Very Strong") << "Very Strong"
                                 << "#27ae60" << 470 << 64 << QList<bool>{true, true, true, false};
    QTest::newRow("Excellent") << "Excellent"
                               << "#9b59b6" << 523 << 64 << QList<bool>{true, true, true, true};
}

void TestGeneratorView::strength_bar_follows_the_rating() {
    QFETCH(QString, rating);
    QFETCH(QString, colour);
    QFETCH(int, width);
    QFETCH(int, length);
    QFETCH(QList<bool>, classes);

    GeneratorView& view = *view_;
    // 523 px of track inside the 40 px margins.
    view.resize(603, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The table's widths hold for this track alone. A vertical scroll bar or other margins would
    // change it, and the test then stops here instead of failing on a puzzling bar width.
    QCOMPARE(view.strength_container()->width(), 523);

    view.length_slider()->setValue(length);
    const QList<QCheckBox*> boxes{view.cb_upper(), view.cb_lower(), view.cb_digits(), view.cb_symbols()};
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(classes[i]);

    // A weak password needs eight symbols that the rating does not count (p = 0.375^8 per draw).
    const QString wanted = QStringLiteral("Strength: ") + rating;
    // The loop ends at the first hit. For the weak row 0.375^8 is about 0.00039, so 60000 draws
    // bring some 23 hits on average, and the chance of none is about e^-23.
    for (int round = 0; round < 60000 && view.strength_label()->text() != wanted; ++round)
        view.generate();
    // The loop also ends when its rounds run out, so reaching this line does not yet mean the
    // rating was found.
    QCOMPARE(view.strength_label()->text(), wanted);
    QCOMPARE(GeneratorService::check_strength(view.password_display()->text()).rating, rating);
    QCOMPARE(view.strength_bar()->styleSheet(),
             QStringLiteral("background-color: %1; border-radius: 5px;").arg(colour));
    // Equal minimum and maximum fix the width and can be read at once, while the width the bar
    // really has may follow later and is polled below.
    QCOMPARE(view.strength_bar()->minimumWidth(), width);
    QCOMPARE(view.strength_bar()->maximumWidth(), width);
    QTRY_COMPARE(view.strength_bar()->width(), width);
}

void TestGeneratorView::copy_puts_the_shown_password_with_the_default_delay() {
    GeneratorView& view = *view_;
    const QString shown = view.password_display()->text();
    // Other tests press Copy too and their clears may still be pending, so the new timer is found
    // by comparing the lists before and after.
    const QList<QTimer*> before = active_app_timers();

    Modal::BoxSeen box;
    // Set up before the click, because a modal box opened by the click would hold up the test
    // until something closes it.
    Modal::answer_box(&box, 0, 300);
    button_with_text(&view, QString::fromUtf8("\xF0\x9F\x93\x8B Copy"))->click();
    QTest::qWait(400);
    QVERIFY2(!box.seen, qPrintable(box.title));

    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    QCOMPARE(view.password_display()->text(), shown);

    // Exactly one new pending clear, due after the service's 30 seconds.
    QList<QTimer*> added;
    for (auto* timer : active_app_timers())
        if (!before.contains(timer))
            added << timer;
    QCOMPARE(added.size(), 1);
    QVERIFY(added[0]->isSingleShot());
    // interval() is the period the timer was set to and does not count down, so the wait above
    // does not shorten it.
    QVERIFY2(added[0]->interval() > 29000 && added[0]->interval() <= 30000,
             qPrintable(QString::number(added[0]->interval())));
}

void TestGeneratorView::passphrase_mode_draws_words_from_the_list_data() {
    QTest::addColumn<int>("words");
    QTest::addColumn<QString>("separator");
    // The figure is words times log2 7776, about 12.925 bits each: 4 words give 51.699, shown as
    // 51.70, and 7 give 90.474, shown as 90.47.
    QTest::addColumn<QString>("entropy");
    // Not the hyphen: four list words hold one, and a plain split would cut them.
    QTest::newRow("fewest") << 4 << "/"
                            << "Entropy: 51.70 bits (4 words × log2 7776)";
    QTest::newRow("most, spaces") << 12 << " "
                                  << "Entropy: 155.10 bits (12 words × log2 7776)";
    QTest::newRow("seven, two characters") << 7 << "+="
                                           << "Entropy: 90.47 bits (7 words × log2 7776)";
}

void TestGeneratorView::passphrase_mode_draws_words_from_the_list() {
    QFETCH(int, words);
    QFETCH(QString, separator);
    QFETCH(QString, entropy);
    GeneratorView& view = *view_;
    view.resize(900, 1000);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Characters are the default; the passphrase settings show only in their mode.
    QCOMPARE(view.mode_combo()->currentText(), QString("Characters"));
    // isVisible() is false for any widget whose window is not shown. Without showing the view
    // first, the checks for hidden settings would pass whatever the mode.
    QVERIFY(view.length_slider()->isVisible());
    QVERIFY(!view.words_slider()->isVisible());

    view.mode_combo()->setCurrentIndex(1);
    QCOMPARE(view.mode_combo()->currentText(), QString("Passphrase"));
    QVERIFY(view.words_slider()->isVisible());
    QVERIFY(view.separator_input()->isVisible());
    QVERIFY(!view.length_slider()->isVisible());
    QVERIFY(!view.cb_upper()->isVisible());
    view.words_slider()->setValue(words);
    view.separator_input()->setText(separator);
    QCOMPARE(view.words_label()->text(), QString::number(words));
    QCOMPARE(view.entropy_label()->text(), entropy);

    // The two iterators have to belong to the same container, so words() must hand out the same
    // list on both calls.
    const QSet<QString> list(PassphraseService::words().begin(), PassphraseService::words().end());
    QSet<QString> shown;
    for (int round = 0; round < 20; ++round) {
        view.generate();
        const QString phrase = view.password_display()->text();
        shown << phrase;
        const QStringList parts = phrase.split(separator);
        // Four words are joined by three separators, so splitting gives four parts back as long as
        // no drawn word holds the separator itself.
        QCOMPARE(parts.size(), words);
        for (const QString& word : parts)
            QVERIFY2(list.contains(word), qPrintable(phrase));
        // The rule-based rating still rates what is shown.
        QCOMPARE(view.strength_label()->text(),
                 QStringLiteral("Strength: ") + GeneratorService::check_strength(phrase).rating);
    }
    // A set drops repeats, so 20 entries mean 20 different phrases. Even four words allow 7776^4,
    // about 3.7 x 10^15, so a repeat by chance is not a concern.
    QCOMPARE(shown.size(), 20);

    // Back to characters: the slider's length and classes again.
    view.mode_combo()->setCurrentIndex(0);
    // The length slider was not touched in passphrase mode, so its value still decides the size.
    QCOMPARE(view.password_display()->text().size(), view.length_slider()->value());
}

void TestGeneratorView::unusable_separator_shows_no_passphrase_data() {
    QTest::addColumn<QString>("separator");
    QTest::newRow("empty") << "";
    QTest::newRow("letter") << "x";
    // The letter is neither first nor plain ASCII, so a check of the first character or of a to z
    // alone would let it through.
    QTest::newRow("letter after a symbol") << "-é";
}

void TestGeneratorView::unusable_separator_shows_no_passphrase() {
    QFETCH(QString, separator);
    GeneratorView& view = *view_;
    view.mode_combo()->setCurrentIndex(1);
    QList<GeneratorChoices> announced;
    // Connected after the switch to passphrase mode, because that change is announced too and
    // would spoil the count.
    connect(&view, &GeneratorView::choices_changed, this,
            [&](const GeneratorChoices& choices) { announced << choices; });

    view.separator_input()->setText(separator);
    // The phrase made with the earlier separator must disappear, not stay on screen beside
    // settings that did not produce it.
    QVERIFY(view.password_display()->text().isEmpty());
    QVERIFY(view.strength_label()->text().isEmpty());
    QCOMPARE(view.entropy_label()->text(), QString("The separator must not be empty or hold a letter."));
    // Neither the button nor a new word count makes one, nor tells anyone.
    button_with_text(&view, QString::fromUtf8("\xF0\x9F\x94\x84 Generate New Password"))->click();
    view.words_slider()->setValue(9);
    QVERIFY(view.password_display()->text().isEmpty());
    QVERIFY(announced.isEmpty());

    view.separator_input()->setText(QStringLiteral("."));
    // The word count set while the separator was unusable has been kept: nine words, joined by
    // eight full stops.
    QCOMPARE(view.password_display()->text().split(u'.').size(), 9);
    // One announcement covers both the word count and the separator, since the change to 9 was
    // held back and not queued as a second one.
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.last().separator, QString("."));
}

void TestGeneratorView::changed_settings_are_announced_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("announced");
    for (const char* change : {"length", "upper", "symbols", "mode", "words", "separator"})
        QTest::newRow(change) << QString::fromLatin1(change) << true;
    // The button and a resize make a new password and Copy takes the shown one, but none of them
    // changes a setting.
    for (const char* change : {"button", "resize", "copy"})
        QTest::newRow(change) << QString::fromLatin1(change) << false;
}

void TestGeneratorView::changed_settings_are_announced() {
    QFETCH(QString, change);
    QFETCH(bool, announced);
    GeneratorView& view = *view_;
    view.resize(800, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QList<GeneratorChoices> seen;
    connect(&view, &GeneratorView::choices_changed, this, [&](const GeneratorChoices& choices) { seen << choices; });

    // Values such as 31 and 11 must differ from the starting ones, since a slider set to the value
    // it already has emits nothing. The word count and separator are changed while their controls
    // are hidden in Characters mode, and are still announced.
    if (change == QLatin1String("length"))
        view.length_slider()->setValue(31);
    else if (change == QLatin1String("upper"))
        view.cb_upper()->click();
    else if (change == QLatin1String("symbols"))
        view.cb_symbols()->click();
    else if (change == QLatin1String("mode"))
        view.mode_combo()->setCurrentIndex(1);
    else if (change == QLatin1String("words"))
        view.words_slider()->setValue(11);
    else if (change == QLatin1String("separator"))
        view.separator_input()->setText(QStringLiteral("_"));
    else if (change == QLatin1String("button"))
        button_with_text(&view, QString::fromUtf8("\xF0\x9F\x94\x84 Generate New Password"))->click();
    else if (change == QLatin1String("resize"))
        view.resize(840, 900);
    else
        button_with_text(&view, QString::fromUtf8("\xF0\x9F\x93\x8B Copy"))->click();
    // Lets a pending resize reach the view before counting, so an announcement it wrongly caused
    // would be seen.
    QCoreApplication::processEvents();

    // Exactly one, so a change that announces itself twice fails as well.
    QCOMPARE(seen.size(), announced ? 1 : 0);
    if (!announced)
        return;
    // What is announced is exactly what the screen is set to.
    QVERIFY(seen.first() == view.choices());
    // The fields are compared with the controls themselves, because the check against choices()
    // would miss an error that the signal and choices() share.
    const GeneratorChoices& choices = seen.first();
    QCOMPARE(choices.length, view.length_slider()->value());
    QCOMPARE(choices.use_upper, view.cb_upper()->isChecked());
    QCOMPARE(choices.use_symbols, view.cb_symbols()->isChecked());
    // Both sides are true or false, so this covers both modes: index 1 must mean Passphrase, and
    // another index must not.
    QCOMPARE(choices.mode == GeneratorChoices::Mode::Passphrase, view.mode_combo()->currentIndex() == 1);
    QCOMPARE(choices.words, view.words_slider()->value());
    QCOMPARE(choices.separator, view.separator_input()->text());
}

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestGeneratorView)
#include "test_generator_view.moc"
