/*
 * Checks the style sheets and palettes that StyleRes and Palette give out for the Dark and Light
 * themes, first as text and then as drawn pixels. For the text checks, a sheet goes through
 * parse_sheet, which cuts it into selector and declaration pairs, and these are compared by
 * position with the expected tables. The drawing checks apply a theme to the running application,
 * build real widgets and inspect the rendered images and any messages Qt gives out meanwhile. The
 * theme in force and the application's sheet are shared by all tests, so a test that depends on
 * them applies its theme first, and cleanup resets both afterwards. The bundled images are loaded
 * and inspected on their own.
 */
#include "ui/style_res.h"

#include "platform/assets.h"
#include "ui/palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <tuple>
#include <utility>

namespace {

// One expected rule. Both texts must be written as parse_sheet returns them, with single spaces
// and none at the ends, because they are compared character by character.
struct Rule {
    // Not unique within a table: QComboBox::drop-down, for one, appears first with its border and
    // later with its width. A rule is therefore identified by its position, not by its selector.
    const char* selector;
    // Colours of eight digits follow Qt's #AARRGGBB order, with alpha first. For example,
    // #3300A8FF is #00A8FF at alpha 0x33, which is 51 of 255 or one fifth opaque.
    const char* declarations;
};

// The sheets as the program must produce them, written out rule by rule.
const Rule DARK_SHEET[] = {
    {"QMainWindow, QWidget",
     "background-color: #080808; color: #FFFFFF; font-family: 'Inter', 'Segoe UI', sans-serif; font-size: 14px;"},
    {"QLabel", "color: #FFFFFF;"},
    {"QLabel#detail_text", "color: #E0E0E0; font-size: 13px;"},
    {"QLabel#heading", "font-size: 36px; font-weight: 800; color: #00A8FF; letter-spacing: -1px; margin-bottom: 5px;"},
    {"QLabel#branding_logo", "font-size: 40px; margin-bottom: 5px;"},
    {"QLabel#branding_title", "font-size: 20px; font-weight: 900; color: #00A8FF; letter-spacing: -0.5px;"},
    {"QLabel#section_title", "font-size: 18px; font-weight: bold; color: #00A8FF;"},
    {"QLabel#section_title_danger", "font-size: 18px; font-weight: bold; color: #FF5252;"},
    {"QLineEdit",
     "background-color: #111111; border: 2px solid #252525; padding: 12px 16px; border-radius: 12px; color: #FFFFFF;"},
    {"QLineEdit:focus", "border: 2px solid #00A8FF; background-color: #161616;"},
    {"QLineEdit#password_display", "font-size: 24px; border: none; background: transparent; color: #FFFFFF; "
                                   "font-family: 'Consolas', 'Courier New', monospace;"},
    {"QPushButton", "background-color: #00A8FF; color: #080808; border: none; padding: 14px 28px; border-radius: 12px; "
                    "font-weight: 800; font-size: 14px;"},
    {"QPushButton:hover", "background-color: #EE00A8FF;"},
    {"QPushButton#accent_btn", "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #00A8FF, stop:1 #0072FF); "
                               "color: #080808; border-radius: 12px; font-weight: 800;"},
    {"QPushButton#accent_btn:hover",
     "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #33BBFF, stop:1 #0072FF);"},
    {"QPushButton#secondary",
     "background-color: #111111; border: 1px solid #252525; color: #FFFFFF; font-weight: 600;"},
    {"QPushButton#secondary:hover", "background-color: #161616; border: 1px solid #00A8FF; color: #00A8FF;"},
    {"QFrame#card", "background-color: #161616; border: 1px solid #252525; border-radius: 20px;"},
    {"QFrame#card:hover", "border: 1px solid #00A8FF;"},
    {"QTableView", "background-color: transparent; gridline-color: transparent; border: none; outline: none;"},
    {"QHeaderView::section",
     "background-color: transparent; border: none; color: #E0E0E0; padding: 10px 12px; font-weight: "
     "800; text-transform: uppercase; font-size: 11px; letter-spacing: 1.5px;"},
    {"QTableView::item", "padding: 0px 12px; border-bottom: 1px solid #252525; color: #FFFFFF;"},
    {"QTableView::item:selected", "background-color: #3300A8FF; color: #FFFFFF;"},
    {"QScrollArea", "background-color: transparent; border: none;"},
    {"QScrollBar:vertical", "border: none; background: transparent; width: 8px;"},
    {"QScrollBar::handle:vertical", "background: #252525; border-radius: 4px; min-height: 40px;"},
    {"QScrollBar::handle:vertical:hover", "background: #00A8FF;"},
    {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", "height: 0px;"},
    {"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", "background: transparent;"},
    {"QSpinBox, QComboBox",
     "background-color: #111111; border: 2px solid #252525; padding: 8px 12px; border-radius: 8px; color: #FFFFFF;"},
    {"QComboBox::drop-down", "border: none;"},
    {"QSlider::groove:horizontal", "height: 6px; background: #252525; border-radius: 3px;"},
    {"QSlider::handle:horizontal:hover", "background: #EE00A8FF;"},
    {"QCheckBox", "spacing: 8px; color: #FFFFFF;"},
    {"QCheckBox::indicator",
     "width: 18px; height: 18px; background: #111111; border: 2px solid #252525; border-radius: 4px;"},
    {"QCheckBox::indicator:checked",
     "background-color: #00A8FF; border: 2px solid #00A8FF; image: url(:/corvane/ui/assets/check.png);"},
    {"QCheckBox::indicator:hover", "border: 2px solid #00A8FF;"},
    {"QPushButton#nav_btn",
     "background-color: transparent; border: none; text-align: left; padding-left: 30px; font-size: 14px; font-weight: "
     "600; color: #E0E0E0; border-radius: 12px; margin: 4px 15px;"},
    {"QPushButton#nav_btn:hover", "background-color: #111111; color: #FFFFFF;"},
    {"QPushButton#nav_btn:checked", "background-color: #2200A8FF; color: #00A8FF; font-weight: 800;"},
    {"QPushButton#nav_btn_logout",
     "background-color: transparent; border: none; text-align: left; padding-left: 30px; font-size: 14px; font-weight: "
     "600; color: #E0E0E0; border-radius: 12px; margin: 4px 15px;"},
    {"QPushButton#nav_btn_logout:hover", "background-color: #FF5252; color: #080808;"},
    {"QLabel, QCheckBox, QSlider", "background-color: transparent;"},
    {"QToolTip", "background-color: #161616; color: #FFFFFF; border: 1px solid #252525; padding: 6px 10px;"},
    {"QHeaderView", "background-color: transparent;"},
    {"QSpinBox", "padding-right: 4px;"},
    {"QSpinBox::up-button, QSpinBox::down-button",
     "subcontrol-origin: border; width: 26px; border: none; background: transparent;"},
    {"QSpinBox::up-button", "subcontrol-position: top right;"},
    {"QSpinBox::down-button", "subcontrol-position: bottom right;"},
    {"QSpinBox::up-arrow", "image: url(:/corvane/ui/assets/arrow_up.png); width: 12px; height: 8px;"},
    {"QSpinBox::down-arrow, QComboBox::down-arrow",
     "image: url(:/corvane/ui/assets/arrow_down.png); width: 12px; height: 8px;"},
    {"QComboBox::drop-down", "width: 26px;"},
    {"QFrame#sidebar", "background-color: #0F0F0F; border-right: 1px solid #252525;"},
    {"QFrame#branding", "background-color: transparent;"},
    {"QFrame#content_container", "background-color: #080808;"},
    {"QPushButton#secondary", "padding-top: 13px; padding-bottom: 13px;"},
    {"QPushButton#secondary[compact=\"true\"]", "padding: 0px;"},
    {"QPushButton#nav_btn, QPushButton#nav_btn_logout", "padding-top: 0px; padding-bottom: 0px;"},
    {"QLineEdit, QSpinBox, QComboBox", "selection-background-color: #00A8FF; selection-color: #080808;"},
    {"QSlider::handle:horizontal", "background: #00A8FF; width: 14px; margin: -4px 0px; border-radius: 7px;"},
    {"QLabel#length_value", "font-weight: bold; color: #00A8FF;"},
    {"QFrame#strength_track", "background-color: #252525; border-radius: 5px;"},
    {"QPushButton#danger_btn", "background-color: #FF5252;"},
    {"QLabel#copy_notice", "color: #00A8FF; font-weight: 600;"},
    {"QLabel#audit_ok, QLabel#audit_warning, QLabel#audit_danger", "font-weight: bold; font-size: 16px;"},
    {"QLabel#audit_ok", "color: #00E676;"},
    {"QLabel#audit_warning", "color: #FFD740;"},
    {"QLabel#audit_danger", "color: #FF5252;"},
    {"QPushButton:focus", "border: 2px solid #FFFFFF; padding: 12px 26px;"},
    {"QPushButton#secondary:focus", "border: 2px solid #FFFFFF; padding: 12px 27px;"},
    {"QPushButton#secondary[compact=\"true\"]:focus", "padding: 0px;"},
    {"QPushButton#nav_btn:focus, QPushButton#nav_btn_logout:focus",
     "border: 2px solid #FFFFFF; padding: 0px 26px 0px 28px;"},
    {"QSpinBox:focus, QComboBox:focus", "border: 2px solid #00A8FF;"},
    {"QCheckBox::indicator:focus", "border: 2px solid #FFFFFF;"},
    {"QSlider::handle:horizontal:focus", "border: 2px solid #FFFFFF;"},
    {"QTableView:focus", "border: 2px solid #00A8FF; border-radius: 12px;"},
    {"QPlainTextEdit",
     "background-color: #111111; border: 2px solid #252525; padding: 6px 10px; border-radius: 12px; color: "
     "#FFFFFF; selection-background-color: #00A8FF; selection-color: #080808;"},
    {"QPlainTextEdit:focus", "border: 2px solid #00A8FF; background-color: #161616;"},
    {"QLabel#caps_warning", "color: #FF5252; font-weight: 600;"},
    {"QLabel#pending_note", "font-weight: 600;"},
    {"QSpinBox[unapplied=\"true\"], QComboBox[unapplied=\"true\"]", "border: 2px solid #FFD740;"},
};
// Holds the same selectors in the same order as DARK_SHEET, with the light colours put in. A rule
// added to or moved in one table needs the same change in the other, since both are walked with
// one index.
const Rule LIGHT_SHEET[] = {
    {"QMainWindow, QWidget",
     "background-color: #FFFFFF; color: #202124; font-family: 'Inter', 'Segoe UI', sans-serif; font-size: 14px;"},
    {"QLabel", "color: #202124;"},
    {"QLabel#detail_text", "color: #5F6368; font-size: 13px;"},
    {"QLabel#heading", "font-size: 36px; font-weight: 800; color: #0061E0; letter-spacing: -1px; margin-bottom: 5px;"},
    {"QLabel#branding_logo", "font-size: 40px; margin-bottom: 5px;"},
    {"QLabel#branding_title", "font-size: 20px; font-weight: 900; color: #0061E0; letter-spacing: -0.5px;"},
    {"QLabel#section_title", "font-size: 18px; font-weight: bold; color: #0061E0;"},
    {"QLabel#section_title_danger", "font-size: 18px; font-weight: bold; color: #D93025;"},
    {"QLineEdit",
     "background-color: #F1F3F4; border: 2px solid #DADCE0; padding: 12px 16px; border-radius: 12px; color: #202124;"},
    {"QLineEdit:focus", "border: 2px solid #0061E0; background-color: #FFFFFF;"},
    {"QLineEdit#password_display", "font-size: 24px; border: none; background: transparent; color: #202124; "
                                   "font-family: 'Consolas', 'Courier New', monospace;"},
    {"QPushButton", "background-color: #0061E0; color: #FFFFFF; border: none; padding: 14px 28px; border-radius: 12px; "
                    "font-weight: 800; font-size: 14px;"},
    {"QPushButton:hover", "background-color: #EE0061E0;"},
    {"QPushButton#accent_btn", "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0061E0, stop:1 #0049B0); "
                               "color: #FFFFFF; border-radius: 12px; font-weight: 800;"},
    {"QPushButton#accent_btn:hover",
     "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0061E0, stop:1 #0049B0);"},
    {"QPushButton#secondary",
     "background-color: #F1F3F4; border: 1px solid #DADCE0; color: #202124; font-weight: 600;"},
    {"QPushButton#secondary:hover", "background-color: #FFFFFF; border: 1px solid #0061E0; color: #0061E0;"},
    {"QFrame#card", "background-color: #FFFFFF; border: 1px solid #DADCE0; border-radius: 20px;"},
    {"QFrame#card:hover", "border: 1px solid #0061E0;"},
    {"QTableView", "background-color: transparent; gridline-color: transparent; border: none; outline: none;"},
    {"QHeaderView::section",
     "background-color: transparent; border: none; color: #5F6368; padding: 10px 12px; font-weight: "
     "800; text-transform: uppercase; font-size: 11px; letter-spacing: 1.5px;"},
    {"QTableView::item", "padding: 0px 12px; border-bottom: 1px solid #DADCE0; color: #202124;"},
    {"QTableView::item:selected", "background-color: #330061E0; color: #202124;"},
    {"QScrollArea", "background-color: transparent; border: none;"},
    {"QScrollBar:vertical", "border: none; background: transparent; width: 8px;"},
    {"QScrollBar::handle:vertical", "background: #DADCE0; border-radius: 4px; min-height: 40px;"},
    {"QScrollBar::handle:vertical:hover", "background: #0061E0;"},
    {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", "height: 0px;"},
    {"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", "background: transparent;"},
    {"QSpinBox, QComboBox",
     "background-color: #F1F3F4; border: 2px solid #DADCE0; padding: 8px 12px; border-radius: 8px; color: #202124;"},
    {"QComboBox::drop-down", "border: none;"},
    {"QSlider::groove:horizontal", "height: 6px; background: #DADCE0; border-radius: 3px;"},
    {"QSlider::handle:horizontal:hover", "background: #EE0061E0;"},
    {"QCheckBox", "spacing: 8px; color: #202124;"},
    {"QCheckBox::indicator",
     "width: 18px; height: 18px; background: #F1F3F4; border: 2px solid #DADCE0; border-radius: 4px;"},
    {"QCheckBox::indicator:checked",
     "background-color: #0061E0; border: 2px solid #0061E0; image: url(:/corvane/ui/assets/check.png);"},
    {"QCheckBox::indicator:hover", "border: 2px solid #0061E0;"},
    {"QPushButton#nav_btn",
     "background-color: transparent; border: none; text-align: left; padding-left: 30px; font-size: 14px; font-weight: "
     "600; color: #5F6368; border-radius: 12px; margin: 4px 15px;"},
    {"QPushButton#nav_btn:hover", "background-color: #F1F3F4; color: #202124;"},
    {"QPushButton#nav_btn:checked", "background-color: #220061E0; color: #0061E0; font-weight: 800;"},
    {"QPushButton#nav_btn_logout",
     "background-color: transparent; border: none; text-align: left; padding-left: 30px; font-size: 14px; font-weight: "
     "600; color: #5F6368; border-radius: 12px; margin: 4px 15px;"},
    {"QPushButton#nav_btn_logout:hover", "background-color: #D93025; color: #FFFFFF;"},
    {"QLabel, QCheckBox, QSlider", "background-color: transparent;"},
    {"QToolTip", "background-color: #FFFFFF; color: #202124; border: 1px solid #DADCE0; padding: 6px 10px;"},
    {"QHeaderView", "background-color: transparent;"},
    {"QSpinBox", "padding-right: 4px;"},
    {"QSpinBox::up-button, QSpinBox::down-button",
     "subcontrol-origin: border; width: 26px; border: none; background: transparent;"},
    {"QSpinBox::up-button", "subcontrol-position: top right;"},
    {"QSpinBox::down-button", "subcontrol-position: bottom right;"},
    {"QSpinBox::up-arrow", "image: url(:/corvane/ui/assets/arrow_up.png); width: 12px; height: 8px;"},
    {"QSpinBox::down-arrow, QComboBox::down-arrow",
     "image: url(:/corvane/ui/assets/arrow_down.png); width: 12px; height: 8px;"},
    {"QComboBox::drop-down", "width: 26px;"},
    {"QFrame#sidebar", "background-color: #F8F9FA; border-right: 1px solid #DADCE0;"},
    {"QFrame#branding", "background-color: transparent;"},
    {"QFrame#content_container", "background-color: #FFFFFF;"},
    {"QPushButton#secondary", "padding-top: 13px; padding-bottom: 13px;"},
    {"QPushButton#secondary[compact=\"true\"]", "padding: 0px;"},
    {"QPushButton#nav_btn, QPushButton#nav_btn_logout", "padding-top: 0px; padding-bottom: 0px;"},
    {"QLineEdit, QSpinBox, QComboBox", "selection-background-color: #0061E0; selection-color: #FFFFFF;"},
    {"QSlider::handle:horizontal", "background: #0061E0; width: 14px; margin: -4px 0px; border-radius: 7px;"},
    {"QLabel#length_value", "font-weight: bold; color: #0061E0;"},
    {"QFrame#strength_track", "background-color: #DADCE0; border-radius: 5px;"},
    {"QPushButton#danger_btn", "background-color: #D93025;"},
    {"QLabel#copy_notice", "color: #0061E0; font-weight: 600;"},
    {"QLabel#audit_ok, QLabel#audit_warning, QLabel#audit_danger", "font-weight: bold; font-size: 16px;"},
    {"QLabel#audit_ok", "color: #1E8E3E;"},
    {"QLabel#audit_warning", "color: #F9AB00;"},
    {"QLabel#audit_danger", "color: #D93025;"},
    {"QPushButton:focus", "border: 2px solid #202124; padding: 12px 26px;"},
    {"QPushButton#secondary:focus", "border: 2px solid #202124; padding: 12px 27px;"},
    {"QPushButton#secondary[compact=\"true\"]:focus", "padding: 0px;"},
    {"QPushButton#nav_btn:focus, QPushButton#nav_btn_logout:focus",
     "border: 2px solid #202124; padding: 0px 26px 0px 28px;"},
    {"QSpinBox:focus, QComboBox:focus", "border: 2px solid #0061E0;"},
    {"QCheckBox::indicator:focus", "border: 2px solid #202124;"},
    {"QSlider::handle:horizontal:focus", "border: 2px solid #202124;"},
    {"QTableView:focus", "border: 2px solid #0061E0; border-radius: 12px;"},
    {"QPlainTextEdit",
     "background-color: #F1F3F4; border: 2px solid #DADCE0; padding: 6px 10px; border-radius: 12px; color: "
     "#202124; selection-background-color: #0061E0; selection-color: #FFFFFF;"},
    {"QPlainTextEdit:focus", "border: 2px solid #0061E0; background-color: #FFFFFF;"},
    {"QLabel#caps_warning", "color: #D93025; font-weight: 600;"},
    {"QLabel#pending_note", "font-weight: 600;"},
    {"QSpinBox[unapplied=\"true\"], QComboBox[unapplied=\"true\"]", "border: 2px solid #F9AB00;"},
};

// Field order: primary, secondary, success, danger, warning, dark_bg, sidebar_bg, card_bg, text_main,
// text_dim, border, accent_gradient.
const QStringList DARK_PALETTE{
    "#00A8FF", "#111111", "#00E676", "#FF5252",
    "#FFD740", "#080808", "#0F0F0F", "#161616",
    "#FFFFFF", "#E0E0E0", "#252525", "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #00A8FF, stop:1 #0072FF)",
};
// Same field order as DARK_PALETTE. The field names do not change with the theme, so dark_bg, the
// sixth entry, is white here.
const QStringList LIGHT_PALETTE{
    "#0061E0", "#F1F3F4", "#1E8E3E", "#D93025",
    "#F9AB00", "#FFFFFF", "#F8F9FA", "#FFFFFF",
    "#202124", "#5F6368", "#DADCE0", "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0061E0, stop:1 #0049B0)",
};

// Flattens a palette into a list so that one QCOMPARE covers all the listed fields and a failure
// points to the index that differs. A field added to Palette goes unchecked until it is added here
// and, at the same position, to both expected lists.
QStringList fields(const Palette& p) {
    return {p.primary,    p.secondary, p.success,   p.danger,   p.warning, p.dark_bg,
            p.sidebar_bg, p.card_bg,   p.text_main, p.text_dim, p.border,  p.accent_gradient};
}

// Remembers the palette in force at each new sheet it hears of, as a widget that draws a colour of
// its own reads it.
class SheetListener : public QWidget {
public:
    // One entry for each style change, in the order heard. The two themes have different text_dim
    // values, #E0E0E0 and #5F6368, so an entry shows which palette was in force at that moment.
    QStringList dims_heard;

protected:
    // Reads the palette while the event is being delivered, not afterwards. If the sheet were set
    // before the palette was swapped, the old theme's colour would be recorded here and the test
    // would see it.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::StyleChange)
            dims_heard << StyleRes::palette_in_force().text_dim;
        // The base class still has to handle the event, and the other kinds of change pass through
        // here as well.
        QWidget::changeEvent(event);
    }
};

using ParsedRule = std::pair<QString, QString>;

// Splits a sheet into (selector, declarations) with whitespace collapsed, since line breaks and indentation
// carry no meaning. Anything that is not a closed rule becomes a pair that matches no expected rule.
QList<ParsedRule> parse_sheet(const QString& sheet) {
    // An empty or blank sheet gives an empty list, which the callers then reject by its size.
    QList<ParsedRule> rules;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = sheet.indexOf(QLatin1Char('{'), pos);
        // Searches from the opening brace, so a stray closing brace before it is not taken as the
        // end of the rule; it stays in the selector text and makes the comparison fail.
        const qsizetype close = open < 0 ? -1 : sheet.indexOf(QLatin1Char('}'), open);
        // Covers two cases: no further opening brace, which is the normal end of a sheet, and an
        // opening brace that is never closed.
        if (close < 0) {
            // Blank text after the last rule is ignored. Anything else is kept as a pair: "QLabel
            // { color: red" gives that whole text with "<unclosed>", so the rule count or the
            // comparison fails instead of the tail being dropped unnoticed.
            const QString rest = sheet.mid(pos).simplified();
            if (!rest.isEmpty()) {
                rules.append({rest, QStringLiteral("<unclosed>")});
            }
            return rules;
        }
        // From "QLabel {\n  color: red;\n}" this takes "QLabel" and "color: red;". The lengths
        // cannot go negative, as open is at or after pos and close is after open; an empty body
        // "{}" gives length 0 and an empty string.
        rules.append(
            {sheet.sliced(pos, open - pos).simplified(), sheet.sliced(open + 1, close - open - 1).simplified()});
        // May now equal the length of the sheet. The next search then finds nothing and the
        // remaining text is empty, which ends the loop.
        pos = close + 1;
    }
}

// Also the array bound in the parameter type of compare_with_table and in the tuple of the data
// function, so a table of another length would not compile there.
constexpr int RULES = int(std::size(DARK_SHEET));
// The bounds of the loops over either table come from DARK_SHEET alone, so the build stops here if
// the light table gains or loses a rule on its own.
static_assert(std::size(LIGHT_SHEET) == RULES);

// Checks a whole sheet at once and stops at the first rule that differs. A failing QCOMPARE
// returns only from this helper, not from the test that called it; a caller that must not go on
// has to ask QTest::currentTestFailed().
void compare_with_table(const QString& sheet, const Rule (&table)[RULES]) {
    const QList<ParsedRule> rules = parse_sheet(sheet);
    // Comes before the loop because it also keeps rules[i] within range.
    QCOMPARE(rules.size(), RULES);
    for (int i = 0; i < RULES; ++i) {
        QCOMPARE(rules[i].first, QString::fromLatin1(table[i].selector));
        QCOMPARE(rules[i].second, QString::fromLatin1(table[i].declarations));
    }
}

// At file scope because a Qt message handler is a plain function pointer and cannot carry state of
// its own. It holds its contents between data rows, so the test that uses it clears it first.
QStringList captured_messages;

// Keeps every warning except the offscreen platform's note that it cannot resize windows to their hints.
void capture_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Warnings and more severe messages are kept; debug and info output is dropped. Nothing is
    // passed on to the previous handler, so while this one is installed the kept messages show up
    // only in the text of the failing check.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1StringView("propagateSizeHints"))) {
        captured_messages.append(message);
    }
}

} // namespace

// Lets Theme be the type of a test data column, which is stored and fetched by its meta type. The
// macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Theme)

class TestStyles : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name after each test function, and for a data-driven one
    // after each row, also when the test failed. A slot ending in _data is not a test itself: it
    // fills the rows for the slot with the same name without the ending.
    void cleanup();
    void sheet_matches_rule_table_data();
    void sheet_matches_rule_table();
    void palette_of_each_theme_data();
    void palette_of_each_theme();
    void building_a_sheet_changes_nothing();
    void apply_puts_the_theme_in_force();
    void style_text_is_repeatable();
    void qt_applies_sheet_without_warnings_data();
    void qt_applies_sheet_without_warnings();
    void images_are_drawn_data();
    void images_are_drawn();
    void focus_is_seen_data();
    void focus_is_seen();
};

// The order matters, as apply sets a sheet and the second call then removes it. The next test thus
// starts with Dark as the theme but without a sheet, so apply(Dark) must set the sheet again
// although the theme has not changed; building_a_sheet_changes_nothing relies on this when it
// compares the application's sheet with DARK_SHEET.
void TestStyles::cleanup() {
    StyleRes::apply(*qApp, Theme::Dark);
    qApp->setStyleSheet(QString());
}

void TestStyles::sheet_matches_rule_table_data() {
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("declarations");
    // The tables are held by reference to arrays of known size, so nothing is copied and the RULES
    // bound used below stays part of the type.
    const std::tuple<const char*, Theme, const Rule(&)[RULES]> sheets[] = {{"dark", Theme::Dark, DARK_SHEET},
                                                                           {"light", Theme::Light, LIGHT_SHEET}};
    for (const auto& [name, theme, table] : sheets) {
        for (int i = 0; i < RULES; ++i) {
            // Names count from 1 while the index counts from 0, so "dark rule 1" checks table[0].
            // The index travels with the row because the test has to find the same position in the
            // parsed sheet.
            QTest::addRow("%s rule %d", name, i + 1)
                << theme << i << QString::fromLatin1(table[i].selector) << QString::fromLatin1(table[i].declarations);
        }
    }
}

// Each row builds and parses the whole sheet but checks a single rule, so several wrong rules are
// reported separately, where compare_with_table would stop at the first.
void TestStyles::sheet_matches_rule_table() {
    QFETCH(Theme, theme);
    QFETCH(int, index);
    QFETCH(QString, selector);
    QFETCH(QString, declarations);
    const QList<ParsedRule> rules = parse_sheet(StyleRes::style_sheet(Palette::of(theme)));
    // Guards the indexing below. A missing or extra rule therefore fails all the rows of that
    // theme, not just the row of the rule concerned.
    QCOMPARE(rules.size(), RULES);
    // Position is part of what is checked. Between equally specific rules the later one wins: the
    // second QPushButton#secondary rule, for example, sets the vertical padding to 13px over the
    // 14px of the general button rule, and so swapping rules can change the look even if their
    // texts stay the same.
    QCOMPARE(rules[index].first, selector);
    QCOMPARE(rules[index].second, declarations);
}

void TestStyles::palette_of_each_theme_data() {
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("dark") << Theme::Dark << DARK_PALETTE;
    QTest::newRow("light") << Theme::Light << LIGHT_PALETTE;
}

void TestStyles::palette_of_each_theme() {
    QFETCH(Theme, theme);
    QFETCH(QStringList, expected);
    QCOMPARE(fields(Palette::of(theme)), expected);
    // The sheet of a theme is the sheet of its palette.
    QCOMPARE(StyleRes::style_sheet(theme), StyleRes::style_sheet(Palette::of(theme)));
}

// Puts Dark in force and then builds only the Light sheet, so that any effect of building on the
// shared state would show as a light value where a dark one is expected.
void TestStyles::building_a_sheet_changes_nothing() {
    StyleRes::apply(*qApp, Theme::Dark);
    const QString app_sheet = qApp->styleSheet();
    compare_with_table(StyleRes::style_sheet(Palette::of(Theme::Light)), LIGHT_SHEET);
    compare_with_table(StyleRes::style_sheet(Theme::Light), LIGHT_SHEET);
    // The helper's failures do not leave this function by themselves, so this stops the test
    // before the later checks add further failures to the first.
    if (QTest::currentTestFailed()) {
        return;
    }
    // Neither the theme in force, nor its palette, nor the application's sheet moved.
    QCOMPARE(StyleRes::theme_in_force(), Theme::Dark);
    QCOMPARE(fields(StyleRes::palette_in_force()), DARK_PALETTE);
    QCOMPARE(qApp->styleSheet(), app_sheet);
    // Comparing the sheet with its earlier copy would also succeed if both were empty; this shows
    // that the Dark sheet was really in place.
    compare_with_table(app_sheet, DARK_SHEET);
    // Nor the palettes themselves.
    QCOMPARE(fields(Palette::of(Theme::Dark)), DARK_PALETTE);
    // Both palettes are read again after the builds, the one used for building as well as the one
    // in force.
    QCOMPARE(fields(Palette::of(Theme::Light)), LIGHT_PALETTE);
}

void TestStyles::apply_puts_the_theme_in_force() {
    // Starts from the other theme so that applying Light below is a real change and sends style
    // events.
    StyleRes::apply(*qApp, Theme::Dark);
    SheetListener listener;
    // Qt puts off polishing a widget until it is first shown, and this one never is. Polishing it
    // here makes it take part in later changes of the application's sheet.
    listener.ensurePolished();
    // Drops anything heard while the widget was set up, so the entries read below come from the
    // switch to Light.
    listener.dims_heard.clear();

    StyleRes::apply(*qApp, Theme::Light);
    QCOMPARE(StyleRes::theme_in_force(), Theme::Light);
    QCOMPARE(fields(StyleRes::palette_in_force()), LIGHT_PALETTE);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Light));
    // A widget hears of the new sheet with its palette already in force.
    QVERIFY(!listener.dims_heard.isEmpty());
    // This is Light's text_dim; a widget told too early would have recorded #E0E0E0. Only the last
    // entry is compared, so the number of events a switch sends is left open.
    QCOMPARE(listener.dims_heard.last(), QStringLiteral("#5F6368"));

    // The same theme again sets nothing, so nothing is polished anew.
    listener.dims_heard.clear();
    StyleRes::apply(*qApp, Theme::Light);
    QCOMPARE(listener.dims_heard, QStringList());

    StyleRes::apply(*qApp, Theme::Dark);
    QCOMPARE(StyleRes::theme_in_force(), Theme::Dark);
    QCOMPARE(fields(StyleRes::palette_in_force()), DARK_PALETTE);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Dark));
    // The list was emptied after the first switch, so this entry comes from the change back to
    // Dark.
    QCOMPARE(listener.dims_heard.last(), QStringLiteral("#E0E0E0"));
}

// Builds the two sheets in one order and again in the reverse order, so text carried over from one
// build to the next would make a repeated sheet differ from its first version.
void TestStyles::style_text_is_repeatable() {
    const QString dark = StyleRes::style_sheet(Theme::Dark);
    const QString light = StyleRes::style_sheet(Theme::Light);
    QCOMPARE(StyleRes::style_sheet(Theme::Light), light);
    QCOMPARE(StyleRes::style_sheet(Theme::Dark), dark);
    compare_with_table(dark, DARK_SHEET);
    // Without this, a function that ignored its argument and returned the Dark sheet each time
    // would pass the checks above.
    QVERIFY(dark != light);
}

void TestStyles::qt_applies_sheet_without_warnings_data() {
    // The colour is written out as numbers instead of being read from Palette, so the check on the
    // drawn heading does not depend on the palette code.
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<QColor>("primary");
    QTest::newRow("dark") << Theme::Dark << QColor(0x00, 0xA8, 0xFF);
    QTest::newRow("light") << Theme::Light << QColor(0x00, 0x61, 0xE0);
}

void TestStyles::qt_applies_sheet_without_warnings() {
    QFETCH(Theme, theme);
    QFETCH(QColor, primary);

    captured_messages.clear();
    // Installed before the sheet is applied, so that complaints from parsing it are caught as well
    // as those from drawing.
    const QtMessageHandler previous = qInstallMessageHandler(capture_message);
    // Failing checks return early, so the handler is put back by a guard and not by a last
    // statement. The guard is declared before the window and is therefore destroyed after it:
    // messages sent while the window is torn down still go to capture_message.
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    StyleRes::apply(*qApp, theme);

    QMainWindow window;
    // This and the widgets below have a parent, which deletes them, so the window on the stack
    // takes all of them with it.
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* heading = new QLabel(QStringLiteral("Vault"), central);
    // Object names select the rules written with #. They are set before the window is shown
    // because Qt matches them when it polishes a widget; a later change of name would not restyle
    // it by itself.
    heading->setObjectName(QStringLiteral("heading"));
    auto* detail = new QLabel(QStringLiteral("detail"), central);
    detail->setObjectName(QStringLiteral("detail_text"));
    auto* card = new QFrame(central);
    card->setObjectName(QStringLiteral("card"));
    auto* accent = new QPushButton(QStringLiteral("Add"), central);
    accent->setObjectName(QStringLiteral("accent_btn"));
    auto* nav = new QPushButton(QStringLiteral("Vault"), central);
    nav->setObjectName(QStringLiteral("nav_btn"));
    // Has to come before setChecked, which does nothing on a button that is not checkable. The
    // :checked rule would then not be used.
    nav->setCheckable(true);
    nav->setChecked(true);
    auto* check = new QCheckBox(QStringLiteral("Symbols"), central);
    check->setChecked(true);
    auto* table = new QTableWidget(3, 2, central);
    // Brings the rule for selected items into the drawing. The cells hold no items, but rows can
    // be selected all the same.
    table->selectRow(0);
    auto* combo = new QComboBox(central);
    combo->addItems({QStringLiteral("dark"), QStringLiteral("light")});
    // The list type is spelled out because the pointers are of different widget classes and a bare
    // braced list would have no common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{
             heading, detail, card, accent, nav, check, table, combo, new QLineEdit(central),
             new QPushButton(QStringLiteral("Plain"), central), new QSpinBox(central),
             new QSlider(Qt::Horizontal, central), new QScrollArea(central)}) {
        layout->addWidget(w);
    }
    window.setCentralWidget(central);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Rendering goes through every rule that applies, the check mark image included.
    const QImage shot = window.grab().toImage();

    QVERIFY(!shot.isNull());
    // Placed after the grab because a problem such as an image that cannot be loaded may only be
    // reported when the widget is painted. The collected messages become the failure text.
    QVERIFY2(captured_messages.isEmpty(), qPrintable(captured_messages.join(QLatin1Char('\n'))));
    // A sheet that Qt failed to parse would leave these at the platform defaults.
    QCOMPARE(heading->palette().color(heading->foregroundRole()), primary);
    // The general QWidget rule asks for 14px, so 36 can only come from the more specific heading
    // rule; likewise 13 for the detail text below.
    QCOMPARE(heading->font().pixelSize(), 36);
    QCOMPARE(detail->font().pixelSize(), 13);
}

// WCAG 2 relative luminance and contrast ratio.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        // Turns an sRGB channel from 0 to 1 into linear light, with a straight line for the
        // darkest values. For 0x08, c is 8 / 255 = 0.0314, which lies under the limit and gives
        // 0.0314 / 12.92 = 0.0024.
        const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        // The weights add up to 1, so white has luminance 1 and black 0.
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour always goes on top, so the order of the arguments does not matter. Equal
    // colours give 1 and black with white gives 1.05 / 0.05 = 21; white on #080808 gives 1.05 /
    // 0.0524, about 20.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void TestStyles::focus_is_seen_data() {
    QTest::addColumn<Theme>("theme");
    // For most buttons this is the object name itself, while the other values are words that
    // focus_is_seen compares with. The spelling has to match in both places.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("on_card");
    // Gives 2 themes x 13 kinds x 2 backgrounds = 52 rows. The background matters because the ring
    // is judged against its surroundings, which in Dark are #080808 on the page and #161616 on a
    // card.
    for (const Theme theme : {Theme::Dark, Theme::Light})
        for (const char* kind :
             {"button", "accent_btn", "danger_btn", "secondary", "compact", "nav_btn", "nav_btn_logout", "line edit",
              "spin box", "combo box", "check box", "slider", "table"})
            for (const bool on_card : {false, true})
                QTest::addRow("%s %s %s", theme == Theme::Dark ? "dark" : "light", kind,
                              on_card ? "on a card" : "on the page")
                    << theme << QString::fromLatin1(kind) << on_card;
}

// Draws the same rectangle of the window before and after the widget gets the focus and compares
// the two pictures pixel by pixel. The focus counts as seen if enough pixels changed where a ring
// is expected and at least one of them stands out clearly from the colour around the widget.
void TestStyles::focus_is_seen() {
    QFETCH(Theme, theme);
    QFETCH(QString, kind);
    QFETCH(bool, on_card);
    StyleRes::apply(*qApp, theme);

    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* holder = new QFrame(&window);
    if (on_card)
        holder->setObjectName(QStringLiteral("card"));
    outer->addWidget(holder);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(20, 20, 20, 20);
    // Something else to hold the focus first.
    auto* other = new QLineEdit(holder);
    layout->addWidget(other);
    QWidget* widget = nullptr;
    if (kind == QLatin1String("line edit")) {
        widget = new QLineEdit(QStringLiteral("text"), holder);
    } else if (kind == QLatin1String("spin box")) {
        widget = new QSpinBox(holder);
    } else if (kind == QLatin1String("combo box")) {
        auto* combo = new QComboBox(holder);
        combo->addItems({QStringLiteral("Dark (Pro)"), QStringLiteral("Light (Standard)")});
        widget = combo;
    } else if (kind == QLatin1String("check box")) {
        widget = new QCheckBox(QStringLiteral("ABC"), holder);
    } else if (kind == QLatin1String("slider")) {
        widget = new QSlider(Qt::Horizontal, holder);
    } else if (kind == QLatin1String("table")) {
        widget = new QTableWidget(3, 2, holder);
    } else {
        // Any kind without a branch of its own ends up here as a push button with that name, so a
        // new kind of widget needs a branch above.
        auto* button = new QPushButton(
            kind == QLatin1String("compact") ? QStringLiteral("C") : QStringLiteral("Save Record"), holder);
        if (kind == QLatin1String("compact")) {
            button->setObjectName(QStringLiteral("secondary"));
            // The sheet's [compact="true"] selector is matched against the property's text form,
            // so the bool true fits. Like the object name, it is set before the widget is
            // polished.
            button->setProperty("compact", true);
            button->setFixedSize(40, 40);
        } else if (kind != QLatin1String("button")) {
            button->setObjectName(kind);
            // A focused nav button gains a 2px border above and below, 4 pixels in all, and has no
            // vertical padding to take them from. The fixed height keeps it at 50 either way.
            if (kind.startsWith(QLatin1String("nav_btn")))
                button->setFixedHeight(50);
        }
        widget = button;
    }
    widget->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(widget);
    window.resize(420, kind == QLatin1String("table") ? 360 : 200);
    window.show();
    window.activateWindow();
    // A widget reports having the focus only while its window is active, so the focus checks below
    // could not succeed earlier.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Activating a window can hand the focus to one of its widgets. It is placed here explicitly
    // so that the first picture surely shows the tested widget without its ring.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // In window coordinates, so that both pictures cut out exactly the same part of the window.
    const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    const QImage before = window.grab(area).toImage();
    // The sheet makes room for the ring by shrinking the padding. A plain button has 14px 28px
    // without a border and 12px 26px with the 2px one; a secondary button goes from 1 + 13 and 1 +
    // 28 to 2 + 12 and 2 + 27.
    const QSize size_before = widget->size();
    // The reason matters: a line edit that is reached by Tab also selects its text. That changes
    // many pixels inside the field, which must not be counted as a ring.
    widget->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(widget->hasFocus());
    // Lets events that the focus change left in the queue be handled before the second picture is
    // taken.
    QCoreApplication::processEvents();
    const QImage after = window.grab(area).toImage();
    // A ring that pushed the widget's neighbours about would make the screen jump at every Tab.
    QCOMPARE(widget->size(), size_before);

    // What surrounds the widget: the colour just above it.
    const QColor around = window.grab(QRect(area.topLeft() - QPoint(0, 3), QSize(1, 1))).toImage().pixelColor(0, 0);
    // The ring runs along the widget's edge (inside a nav button's margin), but on the box of a
    // check box and the handle of a slider; a text that moves by a pixel proves nothing.
    const bool inner_ring = kind == QLatin1String("check box") || kind == QLatin1String("slider");
    // True within 8 pixels of the border of the picture: on a 40 x 40 button this leaves out the
    // middle 24 x 24. A line edit's text starts 2 + 12 = 14 pixels in, outside the band, while the
    // top and bottom of a nav button's ring, 4 pixels in because of its margin, fall inside it.
    const auto on_edge = [&](int x, int y) {
        return std::min({x, y, after.width() - 1 - x, after.height() - 1 - y}) < 8;
    };
    int changed = 0;
    // The lowest possible ratio, so it stays at 1 if no pixel changed.
    double best = 1.0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y) && (inner_ring || on_edge(x, y))) {
                ++changed;
                // Keeps the strongest contrast and not an average, since the blended pixels at
                // rounded corners would pull a clear ring down. The new colour is measured against
                // the surroundings, not against the pixel's former colour.
                best = std::max(best, contrast(after.pixelColor(x, y), around));
            }
    // At least a ring of a pixel around the least part that shows it (the check box's indicator).
    QVERIFY2(changed >= 40, qPrintable(QStringLiteral("%1 pixels change with the focus").arg(changed)));
    // Enough changed pixels alone could still be a change too faint to notice. On white, a ring of
    // #202124 reaches about 16, while the ordinary border colour #DADCE0 would only reach about
    // 1.4.
    QVERIFY2(best >= 3.0,
             qPrintable(QStringLiteral("the focus shows at %1:1 against %2").arg(best, 0, 'f', 2).arg(around.name())));
}

void TestStyles::images_are_drawn_data() {
    QTest::addColumn<QString>("path");
    // Used twice by the test: as the smallest size accepted, and for its shape, since an image
    // must be square exactly when this size is.
    QTest::addColumn<QSize>("least");
    // Compiled into the program, whatever folder it runs in.
    QTest::newRow("logo") << Assets::LOGO << QSize(80, 80);
    // The same size as the check box indicator in the sheet; the two arrows below likewise match
    // the 12px by 8px that the sheet gives them.
    QTest::newRow("check mark") << Assets::CHECK_MARK << QSize(18, 18);
    QTest::newRow("spin up arrow") << Assets::ARROW_UP << QSize(12, 8);
    QTest::newRow("down arrow") << Assets::ARROW_DOWN << QSize(12, 8);
    // What a screen at 200 % draws instead, found by Qt by the name.
    QTest::newRow("check mark at 200 %") << ":/corvane/ui/assets/check@2x.png" << QSize(36, 36);
    // Twice the size in both directions: 12 x 8 becomes 24 x 16.
    QTest::newRow("spin up arrow at 200 %") << ":/corvane/ui/assets/arrow_up@2x.png" << QSize(24, 16);
    QTest::newRow("down arrow at 200 %") << ":/corvane/ui/assets/arrow_down@2x.png" << QSize(24, 16);
}

void TestStyles::images_are_drawn() {
    QFETCH(QString, path);
    QFETCH(QSize, least);
    const QImage image(path);
    // A path that is missing from the resources and a file that cannot be decoded both give a null
    // image, so the message names the path.
    QVERIFY2(!image.isNull(), qPrintable(path));
    QVERIFY(image.width() >= least.width() && image.height() >= least.height());
    // Square where it is drawn square, so scaling keeps its shape.
    QCOMPARE(image.width() == image.height(), least.width() == least.height());
    QVERIFY(image.hasAlphaChannel());
    // Transparent around the mark, so it sits on any background; something opaque in it.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // The opposite corner, so an image whose mark is shifted to cover the lower right is noticed
    // too.
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    bool opaque = false;
    // Both loop conditions test the flag, so the search ends at the first opaque pixel and only an
    // image without one is read in full.
    for (int y = 0; y < image.height() && !opaque; ++y) {
        for (int x = 0; x < image.width() && !opaque; ++x) {
            // Only full opacity counts; an image that is translucent throughout fails.
            opaque = qAlpha(image.pixel(x, y)) == 255;
        }
    }
    QVERIFY(opaque);
}

// Creates the QApplication that the tests reach through qApp and then runs the slots. The include
// after it brings in the generated meta-object code, which is needed there because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestStyles)
#include "test_styles.moc"
