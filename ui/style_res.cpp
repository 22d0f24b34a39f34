#include "ui/style_res.h"

#include "platform/assets.h"

#include <QApplication>
#include <QLatin1StringView>

namespace {

// {NAME} is the text of that palette field; {ACCENT_HOVER} is the accent gradient with its dark
// first stop lightened. {PRIMARY_EE}, {PRIMARY_33} and {PRIMARY_22} are PRIMARY tinted with that alpha,
// written #AARRGGBB because that is the order in which Qt reads eight hex digits.
// {FOCUS} rings the widget that has the keyboard: the main text colour, which stands out from every
// page, card and sidebar colour by far more than 3:1, and also from the PRIMARY fill of a button.
// A ring takes the place of border and padding pixels, so a widget keeps its size when it gains focus.
// {ACCENT_TEXT} is the ink on PRIMARY, accent and DANGER surfaces: the page colour, which is dark
// against the bright dark-theme blues and white against the deep light-theme ones, so the label
// keeps a contrast of at least 4.5:1 on every one of them.
//
// Widgets that need a colour of their own carry an object name with a rule here rather than a sheet
// of their own: a sheet without a selector reaches every child and outranks this one, and colours
// read once when a widget is built would stay behind when the theme changes.
constexpr QLatin1StringView SHEET_TEMPLATE{R"(QMainWindow, QWidget {
    background-color: {DARK_BG};
    color: {TEXT_MAIN};
    font-family: 'Inter', 'Segoe UI', sans-serif;
    font-size: 14px;
}
QLabel {
    color: {TEXT_MAIN};
}
QLabel#detail_text {
    color: {TEXT_DIM};
    font-size: 13px;
}
QLabel#heading {
    font-size: 36px;
    font-weight: 800;
    color: {PRIMARY};
    letter-spacing: -1px;
    margin-bottom: 5px;
}
QLabel#branding_logo {
    font-size: 40px;
    margin-bottom: 5px;
}
QLabel#branding_title {
    font-size: 20px;
    font-weight: 900;
    color: {PRIMARY};
    letter-spacing: -0.5px;
}
QLabel#section_title {
    font-size: 18px;
    font-weight: bold;
    color: {PRIMARY};
}
QLabel#section_title_danger {
    font-size: 18px;
    font-weight: bold;
    color: {DANGER};
}
QLineEdit {
    background-color: {SECONDARY};
    border: 2px solid {BORDER};
    padding: 12px 16px;
    border-radius: 12px;
    color: {TEXT_MAIN};
}
QLineEdit:focus {
    border: 2px solid {PRIMARY};
    background-color: {CARD_BG};
}
QLineEdit#password_display {
    font-size: 24px;
    border: none;
    background: transparent;
    color: {TEXT_MAIN};
    font-family: 'Consolas', 'Courier New', monospace;
}
QPushButton {
    background-color: {PRIMARY};
    color: {ACCENT_TEXT};
    border: none;
    padding: 14px 28px;
    border-radius: 12px;
    font-weight: 800;
    font-size: 14px;
}
QPushButton:hover {
    background-color: {PRIMARY_EE};
}
QPushButton#accent_btn {
    background: {ACCENT_GRADIENT};
    color: {ACCENT_TEXT};
    border-radius: 12px;
    font-weight: 800;
}
QPushButton#accent_btn:hover {
    background: {ACCENT_HOVER};
}
QPushButton#secondary {
    background-color: {SECONDARY};
    border: 1px solid {BORDER};
    color: {TEXT_MAIN};
    font-weight: 600;
}
QPushButton#secondary:hover {
    background-color: {CARD_BG};
    border: 1px solid {PRIMARY};
    color: {PRIMARY};
}
QFrame#card {
    background-color: {CARD_BG};
    border: 1px solid {BORDER};
    border-radius: 20px;
}
QFrame#card:hover {
    border: 1px solid {PRIMARY};
}
QTableView {
    background-color: transparent;
    gridline-color: transparent;
    border: none;
    outline: none;
}
QHeaderView::section {
    background-color: transparent;
    border: none;
    color: {TEXT_DIM};
    padding: 10px 12px;
    font-weight: 800;
    text-transform: uppercase;
    font-size: 11px;
    letter-spacing: 1.5px;
}
QTableView::item {
    padding: 0px 12px;
    border-bottom: 1px solid {BORDER};
    color: {TEXT_MAIN};
}
QTableView::item:selected {
    background-color: {PRIMARY_33};
    color: {TEXT_MAIN};
}
QScrollArea {
    background-color: transparent;
    border: none;
}
QScrollBar:vertical {
    border: none;
    background: transparent;
    width: 8px;
}
QScrollBar::handle:vertical {
    background: {BORDER};
    border-radius: 4px;
    min-height: 40px;
}
QScrollBar::handle:vertical:hover {
    background: {PRIMARY};
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    height: 0px;
}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {
    background: transparent;
}
QSpinBox, QComboBox {
    background-color: {SECONDARY};
    border: 2px solid {BORDER};
    padding: 8px 12px;
    border-radius: 8px;
    color: {TEXT_MAIN};
}
QComboBox::drop-down {
    border: none;
}
QSlider::groove:horizontal {
    height: 6px;
    background: {BORDER};
    border-radius: 3px;
}
QSlider::handle:horizontal:hover {
    background: {PRIMARY_EE};
}
QCheckBox {
    spacing: 8px;
    color: {TEXT_MAIN};
}
QCheckBox::indicator {
    width: 18px;
    height: 18px;
    background: {SECONDARY};
    border: 2px solid {BORDER};
    border-radius: 4px;
}
QCheckBox::indicator:checked {
    background-color: {PRIMARY};
    border: 2px solid {PRIMARY};
    image: url({CHECK_MARK});
}
QCheckBox::indicator:hover {
    border: 2px solid {PRIMARY};
}
QPushButton#nav_btn {
    background-color: transparent;
    border: none;
    text-align: left;
    padding-left: 30px;
    font-size: 14px;
    font-weight: 600;
    color: {TEXT_DIM};
    border-radius: 12px;
    margin: 4px 15px;
}
QPushButton#nav_btn:hover {
    background-color: {SECONDARY};
    color: {TEXT_MAIN};
}
QPushButton#nav_btn:checked {
    background-color: {PRIMARY_22};
    color: {PRIMARY};
    font-weight: 800;
}
QPushButton#nav_btn_logout {
    background-color: transparent;
    border: none;
    text-align: left;
    padding-left: 30px;
    font-size: 14px;
    font-weight: 600;
    color: {TEXT_DIM};
    border-radius: 12px;
    margin: 4px 15px;
}
QPushButton#nav_btn_logout:hover {
    background-color: {DANGER};
    color: {ACCENT_TEXT};
}
QLabel, QCheckBox, QSlider {
    background-color: transparent;
}
QToolTip {
    background-color: {CARD_BG};
    color: {TEXT_MAIN};
    border: 1px solid {BORDER};
    padding: 6px 10px;
}
QHeaderView {
    background-color: transparent;
}
QSpinBox {
    padding-right: 4px;
}
QSpinBox::up-button, QSpinBox::down-button {
    subcontrol-origin: border;
    width: 26px;
    border: none;
    background: transparent;
}
QSpinBox::up-button {
    subcontrol-position: top right;
}
QSpinBox::down-button {
    subcontrol-position: bottom right;
}
QSpinBox::up-arrow {
    image: url({ARROW_UP});
    width: 12px;
    height: 8px;
}
QSpinBox::down-arrow, QComboBox::down-arrow {
    image: url({ARROW_DOWN});
    width: 12px;
    height: 8px;
}
QComboBox::drop-down {
    width: 26px;
}
QFrame#sidebar {
    background-color: {SIDEBAR_BG};
    border-right: 1px solid {BORDER};
}
QFrame#branding {
    background-color: transparent;
}
QFrame#content_container {
    background-color: {DARK_BG};
}
QPushButton#secondary {
    padding-top: 13px;
    padding-bottom: 13px;
}
QPushButton#secondary[compact="true"] {
    padding: 0px;
}
QPushButton#nav_btn, QPushButton#nav_btn_logout {
    padding-top: 0px;
    padding-bottom: 0px;
}
QLineEdit, QSpinBox, QComboBox {
    selection-background-color: {PRIMARY};
    selection-color: {ACCENT_TEXT};
}
QSlider::handle:horizontal {
    background: {PRIMARY};
    width: 14px;
    margin: -4px 0px;
    border-radius: 7px;
}
QLabel#length_value {
    font-weight: bold;
    color: {PRIMARY};
}
QFrame#strength_track {
    background-color: {BORDER};
    border-radius: 5px;
}
QPushButton#danger_btn {
    background-color: {DANGER};
}
QLabel#copy_notice {
    color: {PRIMARY};
    font-weight: 600;
}
QLabel#audit_ok, QLabel#audit_warning, QLabel#audit_danger {
    font-weight: bold;
    font-size: 16px;
}
QLabel#audit_ok {
    color: {SUCCESS};
}
QLabel#audit_warning {
    color: {WARNING};
}
QLabel#audit_danger {
    color: {DANGER};
}
QPushButton:focus {
    border: 2px solid {FOCUS};
    padding: 12px 26px;
}
QPushButton#secondary:focus {
    border: 2px solid {FOCUS};
    padding: 12px 27px;
}
QPushButton#secondary[compact="true"]:focus {
    padding: 0px;
}
QPushButton#nav_btn:focus, QPushButton#nav_btn_logout:focus {
    border: 2px solid {FOCUS};
    padding: 0px 26px 0px 28px;
}
QSpinBox:focus, QComboBox:focus {
    border: 2px solid {PRIMARY};
}
QCheckBox::indicator:focus {
    border: 2px solid {FOCUS};
}
QSlider::handle:horizontal:focus {
    border: 2px solid {FOCUS};
}
QTableView:focus {
    border: 2px solid {PRIMARY};
    border-radius: 12px;
}
QPlainTextEdit {
    background-color: {SECONDARY};
    border: 2px solid {BORDER};
    padding: 6px 10px;
    border-radius: 12px;
    color: {TEXT_MAIN};
    selection-background-color: {PRIMARY};
    selection-color: {ACCENT_TEXT};
}
QPlainTextEdit:focus {
    border: 2px solid {PRIMARY};
    background-color: {CARD_BG};
}
QLabel#caps_warning {
    color: {DANGER};
    font-weight: 600;
}
QLabel#pending_note {
    font-weight: 600;
}
QSpinBox[unapplied="true"], QComboBox[unapplied="true"] {
    border: 2px solid {WARNING};
}
)"};

// The theme whose sheet the application carries: written only by apply(), together with the sheet.
Theme in_force = Theme::Dark;

} // namespace

QString StyleRes::style_sheet(const Palette& palette) {
    // Only the dark gradient starts at #00A8FF, so the light accent button keeps its look on hover.
    QString accent_hover = palette.accent_gradient;
    accent_hover.replace(QStringLiteral("stop:0 #00A8FF"), QStringLiteral("stop:0 #33BBFF"));
    QString sheet = SHEET_TEMPLATE;
    // Palette texts hold no braces, so no replacement can create a new placeholder. The tints go
    // first, since {PRIMARY} is a prefix of their names.
    for (const char* alpha : {"EE", "33", "22"})
        sheet.replace(QStringLiteral("{PRIMARY_%1}").arg(QLatin1StringView(alpha)),
                      QStringLiteral("#%1%2").arg(QLatin1StringView(alpha), palette.primary.mid(1)));
    sheet.replace(QStringLiteral("{ACCENT_TEXT}"), palette.dark_bg);
    sheet.replace(QStringLiteral("{PRIMARY}"), palette.primary);
    sheet.replace(QStringLiteral("{SECONDARY}"), palette.secondary);
    sheet.replace(QStringLiteral("{SUCCESS}"), palette.success);
    sheet.replace(QStringLiteral("{DANGER}"), palette.danger);
    sheet.replace(QStringLiteral("{WARNING}"), palette.warning);
    sheet.replace(QStringLiteral("{SIDEBAR_BG}"), palette.sidebar_bg);
    sheet.replace(QStringLiteral("{DARK_BG}"), palette.dark_bg);
    sheet.replace(QStringLiteral("{CARD_BG}"), palette.card_bg);
    sheet.replace(QStringLiteral("{TEXT_MAIN}"), palette.text_main);
    sheet.replace(QStringLiteral("{FOCUS}"), palette.text_main);
    sheet.replace(QStringLiteral("{TEXT_DIM}"), palette.text_dim);
    sheet.replace(QStringLiteral("{BORDER}"), palette.border);
    sheet.replace(QStringLiteral("{ACCENT_GRADIENT}"), palette.accent_gradient);
    sheet.replace(QStringLiteral("{ACCENT_HOVER}"), accent_hover);
    sheet.replace(QStringLiteral("{CHECK_MARK}"), Assets::CHECK_MARK);
    sheet.replace(QStringLiteral("{ARROW_UP}"), Assets::ARROW_UP);
    sheet.replace(QStringLiteral("{ARROW_DOWN}"), Assets::ARROW_DOWN);
    return sheet;
}

QString StyleRes::style_sheet(Theme theme) {
    return style_sheet(Palette::of(theme));
}

void StyleRes::apply(QApplication& app, Theme theme) {
    // First, so that a widget that recolours itself when it hears of the new sheet reads the
    // palette of that sheet.
    in_force = theme;
    const QString sheet = style_sheet(theme);
    // Setting the same sheet again would only re-polish every widget.
    if (app.styleSheet() != sheet)
        app.setStyleSheet(sheet);
}

Theme StyleRes::theme_in_force() {
    return in_force;
}

const Palette& StyleRes::palette_in_force() {
    return Palette::of(in_force);
}
