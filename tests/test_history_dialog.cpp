/*
 * Drives the history dialog against a real vault holding one credential that was saved three
 * times, so one version is current and two are earlier. The dialog tests each build their own
 * fixture, hand its vault and record to a dialog, and check the list, a restore or a copy against
 * the vault or the clipboard behind it. The last test needs no vault: it checks when the item
 * dialog offers its history button and that a click reaches the handler.
 */
#include "core/vault.h"
#include "platform/clipboard_service.h"
#include "support/unlocked_vault.h"
#include "ui/history_dialog.h"
#include "ui/item_dialog.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// A vault whose file the fixture owns, shared with the dialog as the screens share it.
struct Shared {
    UnlockedVault file;
    // The deleter does nothing because file owns the vault. Declaring file first matters too: it
    // is built before this pointer and destroyed after it.
    std::shared_ptr<Vault> vault{&file.vault(), [](Vault*) {}};
    qint64 id = 0;

    Shared() {
        id = vault->add(plain("Mail", "me", "pw one"));
        vault->update(*vault->record(id), plain("Mail", "me", "pw two"));
        vault->update(*vault->record(id), plain("Mail box", "me", "pw three"));
    }
};

} // namespace

class TestHistoryDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lists_earlier_versions_newest_first();
    void restore_makes_the_chosen_version_current();
    void copies_a_version_password_through_the_clipboard();
    void new_credential_dialog_has_no_history_button();

private:
    QTemporaryDir home_;
};

void TestHistoryDialog::initTestCase() {
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());
}

void TestHistoryDialog::lists_earlier_versions_newest_first() {
    Shared shared;
    HistoryDialog dialog(shared.vault, *shared.vault->record(shared.id), 30);
    QAbstractItemModel* model = dialog.view()->model();
    // Three versions exist but the current one, "Mail box", is not listed, so both rows carry the
    // older title.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("Mail"));
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("Mail"));
    QVERIFY(model->index(0, 0).data().toString() >= model->index(1, 0).data().toString());
    // No password is shown anywhere in the list.
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            QVERIFY(!model->index(row, column).data().toString().contains("pw "));
    QVERIFY(dialog.restore_btn()->isEnabled());
}

void TestHistoryDialog::restore_makes_the_chosen_version_current() {
    Shared shared;
    HistoryDialog dialog(shared.vault, *shared.vault->record(shared.id), 30);
    // Row 1 is the oldest version, "pw one"; row 0 would bring back "pw two".
    dialog.view()->setCurrentIndex(dialog.view()->model()->index(1, 0));
    QTest::mouseClick(dialog.restore_btn(), Qt::LeftButton);
    QVERIFY(dialog.restored());
    QCOMPARE(describe(shared.file.credentials()), QStringList{"Mail|me|pw one|"});
    // Restoring adds to the history instead of rewinding it: the two earlier versions stay and the
    // replaced "pw three" joins them.
    QCOMPARE(shared.vault->history(*shared.vault->record(shared.id)).size(), std::size_t(3));
}

void TestHistoryDialog::copies_a_version_password_through_the_clipboard() {
    Shared shared;
    HistoryDialog dialog(shared.vault, *shared.vault->record(shared.id), 30);
    QTest::mouseClick(dialog.copy_btn(), Qt::LeftButton);
    // No row was chosen here, so the copy takes the newest earlier version.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pw two"));
    QVERIFY(dialog.notice()->text().contains("auto-clear in 30s"));
    QVERIFY(!dialog.restored());
    QVERIFY(ClipboardService::clear_if_ours());
}

void TestHistoryDialog::new_credential_dialog_has_no_history_button() {
    ItemDialog fresh;
    // Neither dialog is shown, so isVisible() would be false for both buttons; isHidden() tells
    // them apart.
    QVERIFY(fresh.history_btn()->isHidden());
    ItemDialog stored(nullptr, "Mail", "me", "pw three");
    int opened = 0;
    stored.set_history_handler([&] { ++opened; });
    QVERIFY(!stored.history_btn()->isHidden());
    QTest::mouseClick(stored.history_btn(), Qt::LeftButton);
    QCOMPARE(opened, 1);
}

QTEST_MAIN(TestHistoryDialog)
#include "test_history_dialog.moc"
