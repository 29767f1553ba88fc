// Printing from a window, to PDF files in a temporary folder: a folder and a file give one
// job per file with the file's name as the job's title, PDF pages all arrive, text runs
// over pages, a file of no printable kind is named and the others still print, and a PDF
// on show prints at once without the print dialog.

#include "gui/guitest.h"

#include "content/contentarea.h"
#include "mainwindow.h"
#include "print/printcommands.h"
#include "viewer/viewerpage.h"

#include "platform/fake/fakeplatform.h"
#include "prefs/ktprefs.h"
#include "prefs/launchdefaults.h"
#include "attributes/customattributes.h"
#include "find/criteria.h"
#include "reports/reportcriteria.h"
#include "smartfolders/smartfolders.h"
#include "store/indexitem.h"
#include "widgets/busymode.h"
#include "store/mydocument.h"
#include "support/minipdf.h"
#include "gui/encryptedfixture.h"
#include "util/fs.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinter>
#include <gtest/gtest.h>

using namespace folivo;
using namespace folivo::gui;

namespace {

QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // 144 dpi: on paper half its size in pixels, in points.
    image.setDotsPerMeterX(5669);
    image.setDotsPerMeterY(5669);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

struct Printed {
    int pages = -1;
    QString title;
    QRect ink; // where the first page has anything but white, in points
    QSize sheet;
};

// The bounding box of everything not white on the page, drawn at 72 dpi.
QRect inkOf(const QImage& page)
{
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200)
                box |= QRect(x, y, 1, 1);
    return box;
}

QString textOf(const QString& path)
{
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return {};
    QString text;
    for (int i = 0; i < pdf.pageCount(); ++i)
        text += pdf.getAllText(i).text();
    return text;
}

// How often the busy print asked whether to stop.
int stopChecks = 0;

Printed readPrinted(const QString& path)
{
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return {};
    const QSize sheet = pdf.pagePointSize(0).toSize();
    QImage first = pdf.render(0, sheet);
    first.fill(Qt::white);
    {
        QPainter p(&first);
        p.drawImage(0, 0, pdf.render(0, sheet));
    }
    return {pdf.pageCount(), pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), inkOf(first), sheet};
}

class PrintWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_.emplace("XDG_CONFIG_HOME", QFile::encodeName(scratch_.file("config")));
        prefs_ = std::make_unique<KTPrefs>(QStringLiteral("org.folivo.PrintTest"));
        applyLaunchDefaults(*prefs_);
        prefs_->setBool(true, QStringLiteral("NotifyOpenIndexCheck"));
        window_ = std::make_unique<MainWindow>(nullptr, prefs_.get(), &platform_.platform());
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->resize(1000, 700);
        ASSERT_TRUE(window_->createDatabase(scratch_.file("Home.fvdb")).ok());
        window_->show();
        MyDocument& doc = window_->document();
        QStringList lines;
        for (int i = 1; i <= 150; ++i)
            lines << QStringLiteral("Line %1 of the fees").arg(i);
        ASSERT_TRUE(doc.recordNewCategory("Bank", nullptr, -1).ok());
        ASSERT_TRUE(doc.recordNewCategory("Bank/Visa", doc.tree().itemForPath("Bank"), -1).ok());
        ASSERT_TRUE(doc.recordImport("March.pdf", test::makeTextPdf({"March statement"}, 3), "Bank/Visa", -1, {}, {}).ok());
        ASSERT_TRUE(doc.recordImport("fees.txt", lines.join('\n').toUtf8(), "Bank", -1, {}, {}).ok());
        ASSERT_TRUE(doc.recordImport("Receipt.png", pngBytes(300, 200), "Unfiled", -1, {}, {}).ok());
        ASSERT_TRUE(doc.recordImport("data.bin", QByteArray("\x01\x00\x02\x00binary", 10), "Unfiled", -1, {}, {}).ok());
        out_ = scratch_.file("printed");
        ASSERT_TRUE(QDir().mkpath(out_));
        hookPrinter();
        settle();
    }
    // Each job goes to a PDF file of its own; the print dialog is answered "Print".
    void hookPrinter()
    {
        commands()->runPrintDialog = [this](QPrinter&) {
            ++dialogs_;
            return true;
        };
        commands()->beforeJob = [this](QPrinter& printer, const PrintJob& job) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            outputs_ << QStringLiteral("%1/%2-%3.pdf").arg(out_).arg(outputs_.size() + 1).arg(job.title);
            printer.setOutputFileName(outputs_.last());
        };
    }
    void TearDown() override
    {
        if (window_)
            window_->close();
        window_.reset();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    PrintCommands* commands() const { return static_cast<PrintCommands*>(window_->module("print")); }
    ViewerPage* page() const { return qobject_cast<ViewerPage*>(window_->content().page(ViewerPage::PageName)); }
    // Selects the items; with one, waits until the viewer has decided how to show it.
    void select(const QStringList& paths)
    {
        window_->selectItems(paths);
        QElapsedTimer clock;
        clock.start();
        const IndexItem* single = paths.size() == 1 ? window_->document().tree().itemForPath(paths[0]) : nullptr;
        while (single && single->isFile() && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const ViewerPage::Mode m = page()->mode();
            if (page()->shownItemPath() == paths[0] && m != ViewerPage::Mode::None && m != ViewerPage::Mode::Waiting)
                break;
        }
        settle();
    }

    test::Scratch scratch_;
    std::optional<test::ScopedEnv> config_;
    std::unique_ptr<KTPrefs> prefs_;
    platform::FakePlatform platform_;
    std::unique_ptr<MainWindow> window_;
    QString out_;
    QStringList outputs_;
    int dialogs_ = 0;
};

} // namespace

TEST_F(PrintWindow, AFolderAndFilesPrintOneJobPerFileAfterOneDialog)
{
    select({"Bank", "Unfiled/Receipt.png", "Unfiled/data.bin"});
    test::ModalResponder ok([](QMessageBox* box) { box->accept(); });
    commands()->printDocument();
    settle();

    EXPECT_EQ(dialogs_, 1);
    // The file of no printable kind is named, once, and holds up nothing.
    ASSERT_EQ(ok.seen().size(), 1);
    EXPECT_TRUE(ok.seen()[0].text.contains(
        "Folivo does not know how to print a file with the type of &quot;data.bin&quot;."))
        << ok.seen()[0].text.toStdString();
    // One job each, in the tree's order, under the file's name.
    QMap<QString, Printed> byTitle;
    for (const QString& output : outputs_)
        if (QFileInfo::exists(output))
            byTitle.insert(QFileInfo(output).completeBaseName().section('-', 1), readPrinted(output));
    EXPECT_EQ(byTitle.keys(), (QStringList{"March", "Receipt", "fees"}));
    EXPECT_EQ(byTitle.value("March").pages, 3);
    EXPECT_EQ(byTitle.value("March").title, "March");
    // 150 lines at 12 points inside 72 point margins do not fit on one sheet.
    EXPECT_GE(byTitle.value("fees").pages, 2);
    EXPECT_EQ(byTitle.value("fees").title, "fees");
    // Text keeps an inch from the edges of the sheet...
    const Printed fees = byTitle.value("fees");
    EXPECT_GE(fees.ink.left(), 71);
    EXPECT_GE(fees.ink.top(), 71);
    EXPECT_LE(fees.ink.bottom(), fees.sheet.height() - 71);
    // ...and a picture smaller than the sheet goes at its own size into the middle.
    const Printed receipt = byTitle.value("Receipt");
    EXPECT_NEAR(receipt.ink.width(), 150, 2);
    EXPECT_NEAR(receipt.ink.height(), 100, 2);
    EXPECT_NEAR(receipt.ink.center().x(), receipt.sheet.width() / 2, 2);
    EXPECT_NEAR(receipt.ink.center().y(), receipt.sheet.height() / 2, 2);
    EXPECT_EQ(byTitle.value("Receipt").pages, 1);
    EXPECT_EQ(byTitle.value("Receipt").title, "Receipt");
    QStringList printed;
    for (const PrintJob& job : commands()->printed())
        printed << job.printPath;
    EXPECT_EQ(printed, (QStringList{"Unfiled/Receipt.png", "Bank/Visa/March.pdf", "Bank/fees.txt"}));

    // Several items: the viewer is cleared and the path line says so.
    EXPECT_EQ(window_->content().pathLineText(), "Selected Items Have Been Printed");
    EXPECT_TRUE(page()->shownItemPath().isEmpty());
}

TEST_F(PrintWindow, ACancelledDialogPrintsNothing)
{
    commands()->runPrintDialog = [this](QPrinter&) {
        ++dialogs_;
        return false;
    };
    select({"Bank"});
    commands()->printDocument();
    EXPECT_EQ(dialogs_, 1);
    EXPECT_TRUE(outputs_.isEmpty());
}

TEST_F(PrintWindow, APdfOnShowPrintsAtOnceAsItIs)
{
    select({"Bank/Visa/March.pdf"});
    ASSERT_EQ(page()->mode(), ViewerPage::Mode::Pdf);
    commands()->printDocument();
    EXPECT_EQ(dialogs_, 0);
    ASSERT_EQ(outputs_.size(), 1);
    const Printed shown = readPrinted(outputs_[0]);
    EXPECT_EQ(shown.pages, 3);
    EXPECT_EQ(shown.title, "March");
    // One item: what is shown stays.
    EXPECT_EQ(page()->shownItemPath(), "Bank/Visa/March.pdf");

    // Shown as its text, it goes the way of every other file.
    page()->setPdfAsText(true);
    commands()->printDocument();
    EXPECT_EQ(dialogs_, 1);
    ASSERT_EQ(outputs_.size(), 2);
    EXPECT_EQ(readPrinted(outputs_[1]).pages, 3);
}

TEST_F(PrintWindow, ASmartFolderPrintsItsReportOrItsFilesAsThePersonSays)
{
    MyDocument& doc = window_->document();
    doc.customAttributes().setNames(doc, {"Amount"});
    ASSERT_TRUE(setCustomAttribute(doc, "Bank/Visa/March.pdf", "Amount", "12.5"));
    FindCondition c;
    c.tag = findbits::Name | findbits::Contains;
    c.name = "March";
    FindCriteria criteria;
    criteria.conditions = {c};
    criteria.type = 3;
    criteria.smartFolderName = "Statements";
    ASSERT_TRUE(doc.smartFolders().createConditionFolder(criteria));
    ReportCriteria report;
    report.values[0] = {"Amount", ReportOperator::None, {}};
    ASSERT_TRUE(storeReportCriteria(doc, "Statements", report));
    settle();

    const auto answering = [](const char* button) {
        return [button](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String(button))
                    b->click();
        };
    };
    select({"Statements", "Unfiled/Receipt.png"});
    {
        test::ModalResponder ask(answering("Report"));
        commands()->printDocument();
        ASSERT_EQ(ask.seen().size(), 1);
        EXPECT_TRUE(ask.seen()[0].text.contains("Do you want to print the report or the files in the Smart Folder?"))
            << ask.seen()[0].text.toStdString();
    }
    // Two jobs, each named after what it prints: the report's folder and the picture.
    const auto output = [this](const QString& title) {
        for (const QString& o : outputs_)
            if (QFileInfo(o).completeBaseName().section('-', 1) == title)
                return o;
        return QString();
    };
    ASSERT_EQ(outputs_.size(), 2) << outputs_.join(", ").toStdString();
    ASSERT_FALSE(output("Statements").isEmpty());
    EXPECT_EQ(readPrinted(output("Statements")).title, "Statements");
    const QString table = textOf(output("Statements"));
    EXPECT_TRUE(table.contains("Amount")) << table.toStdString();
    EXPECT_TRUE(table.contains("12.50")) << table.toStdString();
    EXPECT_FALSE(output("Receipt").isEmpty());

    outputs_.clear();
    {
        test::ModalResponder ask(answering("Files"));
        commands()->printDocument();
    }
    ASSERT_EQ(outputs_.size(), 2);
    ASSERT_FALSE(output("March").isEmpty());
    EXPECT_EQ(readPrinted(output("March")).pages, 3);
}

TEST_F(PrintWindow, StopEndsTheJobsStillToComeAndNamesThem)
{
    select({"Bank", "Unfiled/Receipt.png"});
    auto* const before = BusyMode::controlHeld;
    stopChecks = 0;
    BusyMode::controlHeld = [] { return ++stopChecks > 1; };
    commands()->printDocument();
    BusyMode::controlHeld = before;
    // The first job went out; the rest did not, and each is named.
    EXPECT_EQ(commands()->printed().size(), 1);
    EXPECT_EQ(outputs_.size(), 1);
    ASSERT_EQ(commands()->failures().size(), 2) << commands()->failures().join("; ").toStdString();
    EXPECT_TRUE(commands()->failures()[0].startsWith("Bank/Visa/March.pdf: "));
    EXPECT_FALSE(BusyMode::userInteractionDisabled());
}

TEST_F(PrintWindow, AnEncryptedDatabasePrintsFromPrivateCopiesThatGoWithTheJob)
{
    window_->close();
    window_.reset();
    const QString fixtures = test::fixturesDir();
    ASSERT_FALSE(fixtures.isEmpty());
    const QString pkg = scratch_.file("Encrypted.fvdb");
    ASSERT_TRUE(fs::copyTree(fixtures + "/Encrypted.fvdb", pkg));
    test::PasswordSheetTyper typer(test::fixturePassword("Encrypted.fvdb"));
    window_ = std::make_unique<MainWindow>(nullptr, prefs_.get(), &platform_.platform());
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(window_->openDatabase(pkg).ok());
    window_->show();
    settle();
    QDir().mkpath(scratch_.file("desk"));
    ASSERT_TRUE(test::writeAll(scratch_.file("desk/Secret.pdf"), test::makeTextPdf({"Secret statement"}, 2)));
    ASSERT_TRUE(test::writeAll(scratch_.file("desk/Secret.txt"), "secret words"));
    ASSERT_TRUE(window_->importPaths({scratch_.file("desk/Secret.pdf"), scratch_.file("desk/Secret.txt")}, "Bank", 0, true).ran);
    settle();
    ASSERT_FALSE(QFileInfo::exists(pkg + "/Bank/Secret.pdf")) << "stored enciphered";
    hookPrinter();
    const auto before = test::packageListing(pkg);

    select({"Bank/Secret.pdf", "Bank/Secret.txt"});
    commands()->printDocument();
    ASSERT_EQ(commands()->printed().size(), 2) << commands()->failures().join("; ").toStdString();
    ASSERT_EQ(outputs_.size(), 2);
    EXPECT_EQ(readPrinted(outputs_[0]).pages, 2);
    EXPECT_TRUE(textOf(outputs_[1]).contains("secret words"));
    // Nothing plain came into the package, and no plain copy stayed behind the jobs.
    EXPECT_EQ(test::listingDifferences(before, test::packageListing(pkg)), QString());
    const QString temp = window_->document().tempDir();
    EXPECT_TRUE(temp.isEmpty() || QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(", ").toStdString();
}

TEST_F(PrintWindow, StopInTheMiddleOfAPdfThrowsTheJobAway)
{
    select({"Bank/Visa/March.pdf"});
    ASSERT_EQ(page()->mode(), ViewerPage::Mode::Pdf);
    auto* const before = BusyMode::controlHeld;
    stopChecks = 0;
    // Held from the second page on.
    BusyMode::controlHeld = [] { return ++stopChecks > 0; };
    commands()->printDocument();
    BusyMode::controlHeld = before;
    EXPECT_TRUE(commands()->printed().isEmpty());
    EXPECT_EQ(commands()->failures(), QStringList{"Bank/Visa/March.pdf: Not printed: stopped."});
    EXPECT_GE(stopChecks, 1);
    EXPECT_FALSE(BusyMode::userInteractionDisabled());
    // Not a whole document: nothing there reads as the three pages.
    EXPECT_NE(readPrinted(outputs_.value(0)).pages, 3);
}

TEST_F(PrintWindow, AFileThatCannotBeReadIsNamedAndTheOthersStillPrint)
{
    ASSERT_TRUE(QFile::remove(window_->document().dbPath() + "/Bank/fees.txt"));
    select({"Bank"});
    test::ModalResponder ok([](QMessageBox* box) { box->accept(); });
    commands()->printDocument();
    settle();
    QStringList printed;
    for (const PrintJob& job : commands()->printed())
        printed << job.printPath;
    EXPECT_EQ(printed, QStringList{"Bank/Visa/March.pdf"});
    ASSERT_EQ(ok.seen().size(), 1);
    EXPECT_TRUE(ok.seen()[0].text.contains("fees.txt&quot; could not be read for printing")) << ok.seen()[0].text.toStdString();
    ASSERT_EQ(commands()->failures().size(), 1);
    EXPECT_TRUE(commands()->failures()[0].startsWith("Bank/fees.txt: "));
}
