#include "ui/main_window.h"

#include "platform/assets.h"
#include "ui/fit.h"
#include "ui/generator_view.h"
#include "ui/settings_view.h"
#include "ui/style_res.h"
#include "ui/vault_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <array>
#include <cstddef>
#include <utility>

MainWindow::MainWindow(VaultView* vault_view, GeneratorView* generator_view, SettingsView* settings_view,
                       QWidget* parent)
    : QMainWindow(parent), vault_view_(vault_view), generator_view_(generator_view), settings_view_(settings_view) {
    setWindowTitle(QStringLiteral("Corvane Pro"));
    resize(OPENING_SIZE);

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* central_layout = new QHBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    central_layout->setSpacing(0);

    // The sidebar's and the content's colours are rules of the application sheet, found by these
    // object names: they reach only these frames, and they follow a theme change at once.
    sidebar_ = new QFrame(central);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setFixedWidth(240);
    auto* sidebar_layout = new QVBoxLayout(sidebar_);
    sidebar_layout->setContentsMargins(0, 0, 0, 0);
    sidebar_layout->setSpacing(5);

    branding_ = new QFrame(sidebar_);
    branding_->setObjectName(QStringLiteral("branding"));
    branding_->setFixedHeight(120);
    auto* branding_layout = new QVBoxLayout(branding_);
    branding_layout->setAlignment(Qt::AlignCenter);
    branding_layout->setSpacing(10);

    auto* logo = new QLabel(branding_);
    if (const QPixmap pixmap = Fit::image(Assets::LOGO, 64); !pixmap.isNull())
        logo->setPixmap(pixmap);
    logo->setObjectName(QStringLiteral("branding_logo"));
    logo->setAlignment(Qt::AlignCenter);
    branding_layout->addWidget(logo);

    logo->setAccessibleName(QStringLiteral("Corvane Pro"));
    auto* title = new QLabel(QStringLiteral("Corvane Pro"), branding_);
    title->setObjectName(QStringLiteral("branding_title"));
    title->setAlignment(Qt::AlignCenter);
    branding_layout->addWidget(title);

    btn_vault_ = _create_nav_btn(tr("Vault"), QStringLiteral("\U0001F3E0"), QStringLiteral("nav_btn"));
    btn_generator_ = _create_nav_btn(tr("Generator"), QStringLiteral("\U0001F3B2"), QStringLiteral("nav_btn"));
    btn_settings_ = _create_nav_btn(tr("Settings"), QStringLiteral("\u2699\uFE0F"), QStringLiteral("nav_btn"));
    btn_logout_ = _create_nav_btn(tr("Logout"), QStringLiteral("\U0001F6AA"), QStringLiteral("nav_btn_logout"));
    btn_logout_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    btn_logout_->setToolTip(tr("Lock the vault (Ctrl+L)"));
    btn_logout_->setAccessibleDescription(btn_logout_->toolTip());
    // Ctrl and the screen's place in the sidebar, as browsers number their tabs.
    const std::array<std::pair<QPushButton*, QString>, 3> screens{{
        {btn_vault_, tr("Show the vault (Ctrl+1)")},
        {btn_generator_, tr("Show the generator (Ctrl+2)")},
        {btn_settings_, tr("Show the settings (Ctrl+3)")},
    }};
    for (int position = 0; position < int(screens.size()); ++position) {
        QPushButton* button = screens[std::size_t(position)].first;
        button->setToolTip(screens[std::size_t(position)].second);
        button->setAccessibleDescription(button->toolTip());
        // The keys go on where the eyes go: into the screen, at its first control, so that its
        // own keys work at once and Tab goes on from there. A click leaves the focus on the button.
        auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + position)), this);
        connect(key, &QShortcut::activated, this, [this, position] {
            switch_view(position);
            _focus_screen();
        });
    }

    sidebar_layout->addWidget(branding_);
    sidebar_layout->addWidget(btn_vault_);
    sidebar_layout->addWidget(btn_generator_);
    sidebar_layout->addWidget(btn_settings_);
    sidebar_layout->addStretch();
    sidebar_layout->addWidget(btn_logout_);
    sidebar_layout->addSpacing(20);
    central_layout->addWidget(sidebar_);

    auto* content = new QFrame(central);
    content->setObjectName(QStringLiteral("content_container"));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(20, 20, 20, 20);
    content_stack_ = new QStackedWidget(content);
    content_layout->addWidget(content_stack_);
    central_layout->addWidget(content);

    content_stack_->addWidget(vault_view_);
    content_stack_->addWidget(generator_view_);
    content_stack_->addWidget(settings_view_);
    content_stack_->setCurrentIndex(0);

    connect(btn_vault_, &QPushButton::clicked, this, [this] { switch_view(0); });
    connect(btn_generator_, &QPushButton::clicked, this, [this] { switch_view(1); });
    connect(btn_settings_, &QPushButton::clicked, this, [this] { switch_view(2); });
    btn_vault_->setChecked(true);
}

QPushButton* MainWindow::_create_nav_btn(const QString& text, const QString& icon, const QString& object_name) {
    auto* button = new QPushButton(icon + QStringLiteral("    ") + text, sidebar_);
    // Without the picture, which a screen reader would read out as its name ("house").
    button->setAccessibleName(text);
    button->setFixedHeight(50);
    button->setCheckable(true);
    button->setObjectName(object_name);
    return button;
}

void MainWindow::switch_view(int index) {
    // Changed settings are applied or put back before another screen hides them; a person who
    // chose to stay stays, with the Settings button checked again.
    if (content_stack_->currentWidget() == settings_view_ && index != content_stack_->indexOf(settings_view_) &&
        !settings_view_->may_leave())
        index = content_stack_->indexOf(settings_view_);
    content_stack_->setCurrentIndex(index);
    const std::array<QPushButton*, 3> buttons{btn_vault_, btn_generator_, btn_settings_};
    for (int position = 0; position < int(buttons.size()); ++position)
        buttons[position]->setChecked(position == index);
}

void MainWindow::_focus_screen() {
    QWidget* page = content_stack_->currentWidget();
    for (QWidget* next = page->nextInFocusChain(); next && next != page; next = next->nextInFocusChain())
        if (page->isAncestorOf(next) && next->isVisibleTo(page) && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::OtherFocusReason);
            break;
        }
}
