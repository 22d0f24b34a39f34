#include "ui/main_window.h"

#include "platform/assets.h"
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
#include <QStackedWidget>
#include <QVBoxLayout>

#include <array>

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
    const QPixmap pixmap(Assets::LOGO);
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setObjectName(QStringLiteral("branding_logo"));
    logo->setAlignment(Qt::AlignCenter);
    branding_layout->addWidget(logo);

    auto* title = new QLabel(QStringLiteral("Corvane Pro"), branding_);
    title->setObjectName(QStringLiteral("branding_title"));
    title->setAlignment(Qt::AlignCenter);
    branding_layout->addWidget(title);

    btn_vault_ = _create_nav_btn(QStringLiteral(" Vault"), QStringLiteral("\U0001F3E0"));
    btn_generator_ = _create_nav_btn(QStringLiteral(" Generator"), QStringLiteral("\U0001F3B2"));
    btn_settings_ = _create_nav_btn(QStringLiteral(" Settings"), QStringLiteral("\u2699\uFE0F"));
    btn_logout_ = _create_nav_btn(QStringLiteral(" Logout"), QStringLiteral("\U0001F6AA"));
    btn_logout_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    btn_logout_->setToolTip(QStringLiteral("Lock the vault (Ctrl+L)"));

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

QPushButton* MainWindow::_create_nav_btn(const QString& text, const QString& icon) {
    auto* button = new QPushButton(icon + QStringLiteral("   ") + text, sidebar_);
    button->setFixedHeight(50);
    button->setCheckable(true);
    button->setObjectName(text.contains(QStringLiteral("Logout")) ? QStringLiteral("nav_btn_logout")
                                                                  : QStringLiteral("nav_btn"));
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
