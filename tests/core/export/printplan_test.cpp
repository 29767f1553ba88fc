// Print planning: one job per file with folders taken apart, reports as jobs of their own,
// job titles, and the page geometry and resolution the window draws by.

#include "export/printplan.h"
#include "find/documentmatch.h"
#include "smartfolders/smartfolders.h"
#include "store/mydocument.h"
#include "support/fakeui.h"
#include "support/testsupport.h"
#include "viewer/presentation.h"

#include <gtest/gtest.h>

using namespace folivo;
using namespace folivo::test;

namespace {

const QByteArray Pdf = "%PDF-1.4\n% a statement\n";

QStringList printPaths(const PrintPlan& plan)
{
    QStringList out;
    for (const PrintJob& job : plan.jobs)
        out << (job.report ? "report:" : "") + job.printPath;
    return out;
}

// "Bank" holds "Visa" (two statements) and a text; "Unfiled" a letter. A smart folder of
// chosen files holds the letter and a statement.
class PrintPlanning : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc_.createDatabase(scratch_.file("Home.fvdb")).ok());
        ASSERT_TRUE(doc_.recordNewCategory("Bank", nullptr, -1).ok());
        ASSERT_TRUE(doc_.recordNewCategory("Bank/Visa", item("Bank"), -1).ok());
        ASSERT_TRUE(doc_.recordImport("March.pdf", Pdf, "Bank/Visa", -1, {}, {}).ok());
        ASSERT_TRUE(doc_.recordImport("April.pdf", Pdf, "Bank/Visa", -1, {}, {}).ok());
        ASSERT_TRUE(doc_.recordImport("fees.txt", "fees", "Bank", -1, {}, {}).ok());
        ASSERT_TRUE(doc_.recordImport("Letter.pdf", Pdf, "Unfiled", -1, {}, {}).ok());
        IndexItem* smart = doc_.smartFolders().createSelectedItemsFolder({item("Unfiled/Letter.pdf"),
                                                                          item("Bank/Visa/March.pdf")});
        ASSERT_NE(smart, nullptr);
        DocumentMatchContext context(doc_, false);
        ASSERT_TRUE(doc_.smartFolders().loadToCompletion(*smart, context));
        smartPath_ = smart->path();
    }
    const IndexItem* item(const QString& path) { return doc_.tree().itemForPath(path); }

    Scratch scratch_;
    FakeUi ui_;
    MyDocument doc_{ui_};
    QString smartPath_;
};

} // namespace

TEST_F(PrintPlanning, FoldersPrintEveryFileBeneathThemOneJobEach)
{
    const PrintPlan plan = planPrint({item("Bank"), item("Unfiled/Letter.pdf")}, false);
    EXPECT_EQ(printPaths(plan),
              (QStringList{"Bank/Visa/March.pdf", "Bank/Visa/April.pdf", "Bank/fees.txt", "Unfiled/Letter.pdf"}));
    EXPECT_TRUE(plan.announceAfterwards);
    ASSERT_EQ(plan.jobs.size(), 4);
    EXPECT_EQ(plan.jobs[0].title, "March");
    EXPECT_EQ(plan.jobs[2].title, "fees");

    // One item: nothing to announce; an empty folder: no job at all.
    ASSERT_TRUE(doc_.recordNewCategory("Empty", nullptr, -1).ok());
    EXPECT_FALSE(planPrint({item("Bank")}, false).announceAfterwards);
    EXPECT_TRUE(planPrint({item("Empty")}, false).jobs.isEmpty());
}

TEST_F(PrintPlanning, SmartFolderPrintsItsRealFilesOrItsReport)
{
    const IndexItem* smart = item(smartPath_);
    ASSERT_NE(smart, nullptr);
    const auto withReport = [](const IndexItem& folder) { return folder.isSmartFolder(); };

    // The files: each smart file prints the file it stands for, under that file's name.
    const QStringList real{"Bank/Visa/March.pdf", "Unfiled/Letter.pdf"};
    const PrintPlan files = planPrint({smart}, false, withReport);
    EXPECT_EQ(printPaths(files), real);
    ASSERT_EQ(files.jobs.size(), 2);
    EXPECT_TRUE(files.jobs[0].itemPath.startsWith(smartPath_ + "/")) << files.jobs[0].itemPath.toStdString();
    EXPECT_EQ(files.jobs[0].title, "March");

    // The report chosen: one job for the folder; a folder without a report still prints files.
    EXPECT_EQ(printPaths(planPrint({smart, item("Bank/fees.txt")}, true, withReport)),
              (QStringList{"report:" + smartPath_, "Bank/fees.txt"}));
    EXPECT_EQ(printPaths(planPrint({smart}, true, [](const IndexItem&) { return false; })), real);
    // Without a complete report line of its own, the default rule finds no report.
    EXPECT_EQ(planPrint({smart}, true).jobs.size(), 2);
}

TEST(PrintJobs, TitleIsTheLastComponentWithoutItsExtension)
{
    const std::pair<QString, QString> cases[] = {
        {"Bank/Visa/March.pdf", "March"},
        {"Unfiled/Statement", "Statement"},
        {"Bank/archive.tar.gz", "archive.tar"},
        {"Bank/Notes.rtfd", "Notes"},
        {"Letters/.profile", ".profile"},
        {"Smart Files 2024", "Smart Files 2024"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(printJobTitle(path), title) << path.toStdString();
}

TEST(PrintJobs, RouteKindAndLayout)
{
    EXPECT_EQ(printRoute(1, true, true), PrintRoute::ShownPdf);
    EXPECT_EQ(printRoute(1, true, false), PrintRoute::Dialog); // a PDF shown as its text
    EXPECT_EQ(printRoute(2, false, true), PrintRoute::Dialog);
    EXPECT_EQ(printRoute(1, false, false), PrintRoute::Dialog); // a folder

    // Probes are asked in order, and no further than the first match.
    QStringList asked;
    const auto probe = [&asked](const char* name, bool answer) {
        return [&asked, name, answer] {
            asked << name;
            return answer;
        };
    };
    EXPECT_EQ(choosePrintKind({probe("pdf", false), probe("image", true), probe("text", true)}), PrintKind::Image);
    EXPECT_EQ(asked, (QStringList{"pdf", "image"}));
    EXPECT_EQ(choosePrintKind({probe("pdf", false), probe("image", false), probe("text", false)}), PrintKind::Unknown);
    EXPECT_EQ(choosePrintKind({probe("pdf", true), {}, {}}), PrintKind::Pdf);

    EXPECT_EQ(printMarginPoints(printFitFor(PrintKind::Text)), 72.0);
    EXPECT_EQ(printMarginPoints(printFitFor(PrintKind::Pdf)), 0.0);
    EXPECT_EQ(printMarginPoints(printFitFor(PrintKind::Image)), 0.0);
}

TEST(PrintJobs, PdfResolutionIsThePrintersCappedAt300)
{
    const std::pair<int, int> cases[] = {{72, 72}, {150, 150}, {300, 300}, {600, 300}, {1200, 300}, {0, 300}, {-1, 300}};
    for (const auto& [printer, expected] : cases)
        EXPECT_EQ(pdfRenderDpi(printer), expected) << printer;
    // An A4 page (595 x 842 points) at 300 dpi; a degenerate page still gets a pixel.
    EXPECT_EQ(pdfRenderSize({595, 842}, 300), QSize(2479, 3508));
    EXPECT_EQ(pdfRenderSize({0, -5}, 300), QSize(1, 1));
}

TEST(PrintJobs, PlacementCentresAndOnlyEverShrinks)
{
    const QRectF page(0, 0, 600, 800);
    struct Case {
        QSizeF natural;
        QRectF expected;
    } cases[] = {
        {{200, 100}, {200, 350, 200, 100}},     // small: its own size, centred
        {{1200, 800}, {0, 200, 600, 400}},      // too wide: halved, centred vertically
        {{300, 1600}, {225, 0, 150, 800}},      // too tall
        {{600, 800}, {0, 0, 600, 800}},         // exactly the page
        {{0, 100}, {}},                          // nothing to place
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeCentred(c.natural, page), c.expected) << c.natural.width() << "x" << c.natural.height();
    // The printable area may not start at the origin.
    EXPECT_EQ(placeCentred({100, 100}, QRectF(36, 36, 100, 200)), QRectF(36, 86, 100, 100));
    EXPECT_TRUE(placeCentred({100, 100}, QRectF()).isEmpty());
}
