// The help buttons of the find dialog and the import folder settings open the book at their
// own pages, in the one viewer; the viewer goes again when help is closed.

#include "gui/guitest.h"

#include "find/finddialog.h"
#include "import/importfoldersheet.h"
#include "store/mydocument.h"
#include "support/fakeui.h"
#include "folivo-config.h"

#if FOLIVO_WITH_HELP
#include "kthelp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>

using namespace folivo;
using namespace folivo::gui;

TEST(HelpButtons, FindAndImportFolderOpenTheirPagesInOneViewer)
{
    test::Scratch scratch;
    const test::ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(scratch.file("config")));
    const QString runtime = scratch.file("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    test::FakeUi ui;
    MyDocument doc(ui);
    ASSERT_TRUE(doc.createDatabase(scratch.file("Home.fvdb")).ok());
    FindDialog find({}, false, nullptr);
    ImportFolderSheet sheet(doc, nullptr);
    const auto anchorAfterClicking = [](QWidget& dialog, const char* button) {
        auto* help = dialog.findChild<QPushButton*>(QString::fromLatin1(button));
        if (!help)
            return QStringLiteral("no button %1").arg(QLatin1String(button));
        help->click();
        return QSettings(KTHelp::settingsFilePath(), QSettings::IniFormat).value(KTHelp::AnchorKey).toString();
    };
    EXPECT_EQ(anchorAfterClicking(find, "findHelp"), "Finding");
    EXPECT_EQ(anchorAfterClicking(sheet, "importFolderHelp"), "Importing");

    // The one viewer shows the second page.
    QElapsedTimer t;
    t.start();
    QByteArray answer;
    while ((!KTHelp::sendRequest(KTHelp::StatusRequest, &answer) || !answer.endsWith("\tImporting")) &&
           t.elapsed() < 20000)
        QThread::msleep(50);
    EXPECT_TRUE(answer.endsWith("\tImporting")) << answer.toStdString();
    KTHelp::sharedHelp().terminate();
    t.restart();
    while (KTHelp::sendRequest(KTHelp::StatusRequest) && t.elapsed() < 20000)
        QThread::msleep(50);
    EXPECT_FALSE(KTHelp::sendRequest(KTHelp::StatusRequest));
}
#endif
