#include "print/printcommands.h"

#include "browser/browserpane.h"
#include "content/contentarea.h"
#include "print/printrenderer.h"
#include "viewer/pdfview.h"
#include "viewer/viewercommands.h"
#include "viewer/viewerpage.h"
#include "widgets/busymode.h"

#include "crypto/storedforms.h"
#include "export/exportplan.h"
#include "export/messages.h"
#include "find/documentmatch.h"
#include "find/filetext.h"
#include "reports/report.h"
#include "reports/reportcriteria.h"
#include "reports/reportcsv.h"
#include "smartfolders/smartfolders.h"
#include "store/documentui.h"
#include "store/indexitem.h"
#include "store/mydocument.h"
#include "viewer/presentation.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPageSetupDialog>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>

namespace folivo::gui {

namespace {

inline constexpr PromptId PrintReportQuestion{"print-report-or-files"};
inline constexpr PromptId FilesChoice{"files"};
inline constexpr PromptId ReportChoice{"report"};
inline constexpr PromptId CannotPrintAlert{"cannot-print-type"};
inline constexpr PromptId PrintFailedAlert{"print-failed"};

const QString BundleText = QStringLiteral("TXT.rtf");

bool hasReport(const IndexItem& item)
{
    return item.isSmartFolder() && reportCriteriaOf(item).hasCompleteLine();
}

// A smart folder loaded to its end, so that its files (or its report's lines) are all there.
bool loadFolder(MyDocument& doc, const QString& path)
{
    IndexItem* item = doc.tree().itemForPath(path);
    if (!item || !item->isSmartFolder())
        return item != nullptr;
    DocumentMatchContext context(doc);
    return doc.smartFolders().loadToCompletion(*item, context);
}

QByteArray readAtMost(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit + 1);
}

bool isRtf(const QString& name, const QByteArray& bytes)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("rtf") || suffix == QLatin1String("rtfd") || bytes.startsWith("{\\rtf");
}

QString reportHtml(const QString& name, const Report& report, bool european)
{
    const QList<int> columns = keptReportColumns(report, defaultReportColumnOrder());
    QString html = QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\"><tr>")
                       .arg(name.toHtmlEscaped());
    for (int column : columns)
        html += QStringLiteral("<th>%1</th>").arg(reportTableTitle(report, column).toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (const ReportLine& line : report.lines) {
        html += QStringLiteral("<tr>");
        for (int column : columns) {
            if (column == 0) {
                html += QStringLiteral("<td>%1</td>")
                            .arg(reportDateText(line.date, report.criteria.dateFormat, european).toHtmlEscaped());
            } else {
                const ReportCell& cell = line.values[size_t(column - 1)];
                html += QStringLiteral("<td%1>%2</td>")
                            .arg(cell.number ? QStringLiteral(" align=\"right\"") : QString(), cell.text.toHtmlEscaped());
            }
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace

bool loadPrintText(QTextDocument& doc, const QString& fileName, const QByteArray& bytes)
{
    QFont font = doc.defaultFont();
    font.setPointSizeF(12);
    doc.setDefaultFont(font);
    if (isRtf(fileName, bytes)) {
        if (bytes.isEmpty())
            return false;
        const RichText rich = richTextFromRtf(bytes);
        doc.clear();
        QTextCursor cursor(&doc);
        for (size_t i = 0; i < rich.runs.size() || (i == 0 && rich.runs.empty()); ++i) {
            const qsizetype start = rich.runs.empty() ? 0 : rich.runs[i].start;
            const qsizetype end = i + 1 < rich.runs.size() ? rich.runs[i + 1].start : rich.text.size();
            QTextCharFormat format;
            if (!rich.runs.empty()) {
                const RtfFormat& f = rich.runs[i].format;
                format.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
                format.setFontItalic(f.italic);
                format.setFontUnderline(f.underline);
                if (f.halfPoints > 0)
                    format.setFontPointSize(f.halfPoints / 2.0);
            }
            QString piece = rich.text.mid(start, end - start);
            piece.replace(u'\r', u'\n');
            cursor.insertText(piece, format);
        }
        return true;
    }
    const QByteArray head = bytes.first(std::min<qsizetype>(bytes.size(), TextSniffBytes));
    if (!readsAsPlainText(fileName, head))
        return false;
    const bool more = bytes.size() > MaxShownTextBytes;
    const std::optional<ShownText> shown =
        plainTextForDisplay(fileName, more ? bytes.first(MaxShownTextBytes) : bytes, more);
    if (!shown)
        return false;
    doc.setPlainText(shown->text);
    return true;
}

PrintCommands::PrintCommands(WindowContext& window, ViewerCommands* viewer) : CommandModule(window), viewer_(viewer)
{
}

PrintCommands::~PrintCommands() = default;

void PrintCommands::registerCommands(CommandRegistry& registry)
{
    CommandRow print;
    print.command = MenuCommand::Print;
    print.menu = MenuId::File;
    print.section = 46;
    print.text = tr("&Print…");
    print.shortcut = QKeySequence::Print;
    print.icon = QStringLiteral("document-print");
    print.run = [this] { printDocument(); };
    registry.add(std::move(print));

    CommandRow setup;
    setup.id = QStringLiteral("PageSetup");
    setup.menu = MenuId::File;
    setup.section = 46;
    setup.text = tr("Page Set&up…");
    setup.shortcut = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    setup.icon = QStringLiteral("document-page-setup");
    setup.run = [this] { runPageLayout(); };
    registry.add(std::move(setup));
}

void PrintCommands::runPageLayout()
{
    QPageSetupDialog dialog(&sharedPrinter(), window_.window());
    dialog.exec();
}

std::optional<bool> PrintCommands::askAboutReports(const QList<const IndexItem*>& items)
{
    qsizetype count = 0;
    for (const IndexItem* item : items)
        count += hasReport(*item) ? 1 : 0;
    if (count == 0)
        return false;
    const ReportQuestion q = reportQuestion(HandOffCommand::Print, count);
    const Prompt prompt(PrintReportQuestion, QString(), q.text,
                        {{FilesChoice, q.defaultButton}, {ReportChoice, q.otherButton}});
    const int answer = window_.document().ui().ask(prompt);
    if (answer < 0)
        return std::nullopt;
    return answer == prompt.buttonFor(ReportChoice);
}

bool PrintCommands::printShownPdf()
{
    ViewerPage* page = viewer_ ? viewer_->page() : nullptr;
    QPdfDocument* pdf = page && page->pdfView() ? page->pdfView()->document() : nullptr;
    if (!pdf)
        return false;
    // As it is: the shared settings untouched, the pages as they are turned on paper.
    const PrintJob job{page->shownItemPath(), page->shownItemPath(), printJobTitle(page->shownItemPath()), false};
    QPrinter& printer = sharedPrinter();
    if (beforeJob)
        beforeJob(printer, job);
    busy_ = std::make_unique<BusyMode>(window_.window(), tr("Printing \"%1\"…").arg(job.title));
    BusyMark marked(window_, busy_.get());
    PrintRenderer renderer(printer);
    watch(renderer);
    const bool ok = renderer.printPdf(*pdf, job.title);
    busy_.reset();
    if (ok) {
        printed_ << job;
    } else if (renderer.stopped()) {
        failures_ << exportmsg::FailureLine.arg(job.itemPath, tr("Not printed: stopped."));
    } else {
        failures_ << exportmsg::FailureLine.arg(job.itemPath, renderer.lastError());
        window_.document().ui().alert(PrintFailedAlert, exportmsg::CannotPrintTitle,
                                      exportmsg::PrinterFailed.arg(job.title));
    }
    return true;
}

void PrintCommands::printDocument()
{
    printed_.clear();
    failures_.clear();
    stopped_ = false;
    MyDocument& doc = window_.document();
    QList<const IndexItem*> items;
    for (const QString& path : window_.browser().selectedPaths())
        if (const IndexItem* item = doc.tree().itemForPath(path))
            items << item;
    if (items.isEmpty())
        return;

    ViewerPage* page = viewer_ ? viewer_->page() : nullptr;
    const bool showsPdfPages = page && page->mode() == ViewerPage::Mode::Pdf && !page->pdfAsText();
    const bool singleFile = items.size() == 1 && items.front()->isFile() && page &&
                            page->shownItemPath() == items.front()->path();
    if (printRoute(int(items.size()), singleFile, showsPdfPages) == PrintRoute::ShownPdf && printShownPdf())
        return;

    const std::optional<bool> reportChosen = askAboutReports(items);
    if (!reportChosen)
        return;
    QPrinter& printer = sharedPrinter();
    const bool go = runPrintDialog ? runPrintDialog(printer) : [&] {
        QPrintDialog dialog(&printer, window_.window());
        dialog.setWindowModality(Qt::WindowModal);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!go)
        return;

    // Loaded by path: loading may change the tree under the selection's items.
    QStringList paths;
    for (const IndexItem* item : items)
        paths << item->path();
    for (const QString& path : paths)
        loadFolder(doc, path);
    items.clear();
    for (const QString& path : paths)
        if (const IndexItem* item = doc.tree().itemForPath(path))
            items << item;
    const PrintPlan plan = planPrint(items, *reportChosen, hasReport);

    // The window stays live between jobs and between pages, and Stop ends the printing.
    busy_ = std::make_unique<BusyMode>(window_.window(), tr("Printing…"));
    std::unique_ptr<BusyMode>& busy = busy_;
    BusyMark marked(window_, busy.get());
    unknown_.clear();
    unreadable_.clear();
    for (qsizetype i = 0; i < plan.jobs.size(); ++i) {
        const PrintJob& job = plan.jobs[i];
        busy->setMessage(tr("Printing \"%1\" (%2 of %3)…").arg(job.title).arg(i + 1).arg(plan.jobs.size()));
        if (stopped_ || busy->stopRequested()) {
            for (qsizetype j = i; j < plan.jobs.size(); ++j)
                failures_ << exportmsg::FailureLine.arg(plan.jobs[j].itemPath, tr("Not printed: stopped."));
            break;
        }
        printJob(printer, job);
    }
    busy.reset();

    // Told once the jobs are out, so that one file does not hold up the others.
    if (!unreadable_.isEmpty())
        doc.ui().alert(PrintFailedAlert, exportmsg::CannotPrintTitle, unreadable_.join(u'\n'));
    for (const QString& name : std::as_const(unknown_)) {
        failures_ << exportmsg::CannotPrintType.arg(name);
        doc.ui().ask(Prompt(CannotPrintAlert, QString(), exportmsg::CannotPrintType.arg(name),
                            {{PromptId{"ok"}, exportmsg::OkButton}}));
    }
    if (plan.announceAfterwards) {
        if (page)
            page->clearShown();
        window_.content().setPathLineText(exportmsg::SelectedItemsPrinted);
    }
}

void PrintCommands::watch(PrintRenderer& renderer)
{
    renderer.stopRequested = [this] { return busy_ && busy_->stopRequested(); };
}

void PrintCommands::finishJob(const PrintJob& job, const PrintRenderer& renderer)
{
    if (renderer.stopped()) {
        stopped_ = true;
        failures_ << exportmsg::FailureLine.arg(job.itemPath, tr("Not printed: stopped."));
    } else {
        failures_ << exportmsg::FailureLine.arg(job.itemPath, renderer.lastError());
    }
}

void PrintCommands::printJob(QPrinter& printer, const PrintJob& job)
{
    if (beforeJob)
        beforeJob(printer, job);
    const bool ok = job.report ? printReport(printer, job) : printFile(printer, job);
    if (ok)
        printed_ << job;
}

bool PrintCommands::printReport(QPrinter& printer, const PrintJob& job)
{
    MyDocument& doc = window_.document();
    const IndexItem* folder = doc.tree().itemForPath(job.itemPath);
    if (!folder || !loadFolder(doc, job.itemPath)) {
        failures_ << exportmsg::FailureLine.arg(job.itemPath, exportmsg::NoReport);
        return false;
    }
    const Report report = produceReportLinesAndHeaders(reportCriteriaOf(*folder), doc.smartFolders().members(*folder),
                                                       documentReportSources(doc, QDateTime::currentDateTime()));
    QTextDocument text;
    text.setHtml(reportHtml(folder->name(), report, DocumentMatchContext::europeanDatesOf(doc)));
    applyPrintFit(printer, PrintFit::FitWidth);
    PrintRenderer renderer(printer);
    watch(renderer);
    if (!renderer.printText(text, job.title)) {
        finishJob(job, renderer);
        return false;
    }
    return true;
}

bool PrintCommands::printFile(QPrinter& printer, const PrintJob& job)
{
    MyDocument& doc = window_.document();
    const QString name = job.printPath.section(u'/', -1);
    QString why;
    // Deciphered outside the package for the length of the job; the copy goes with it.
    std::optional<PlainCopy> copy = doc.plainCopyForReading(job.printPath, &why);
    if (!copy || !copy->valid()) {
        failures_ << exportmsg::FailureLine.arg(job.itemPath, exportmsg::NoPlainCopy.arg(why));
        unreadable_ << exportmsg::CannotReadForPrinting.arg(name, why);
        return false;
    }
    const QString file = copy->path();
    const bool bundle = QFileInfo(file).isDir();

    QPdfDocument pdf;
    QImage image;
    QTextDocument text;
    PresentationProbes probes;
    probes.opensAsPdf = [&] { return !bundle && actuallyPDF(file) && pdf.load(file) == QPdfDocument::Error::None; };
    probes.opensAsImage = [&] {
        if (bundle)
            return false;
        QImageReader reader(file);
        reader.setAutoTransform(true);
        image = reader.read();
        return !image.isNull();
    };
    probes.readsAsText = [&] {
        const QByteArray bytes = readAtMost(bundle ? file + u'/' + BundleText : file, MaxShownTextBytes);
        return loadPrintText(text, bundle ? BundleText : name, bytes);
    };
    const PrintKind kind = choosePrintKind(probes);
    if (kind == PrintKind::Unknown) {
        // Told after the other jobs.
        unknown_ << name;
        return false;
    }
    applyPrintFit(printer, printFitFor(kind));
    PrintRenderer renderer(printer);
    watch(renderer);
    bool ok = false;
    switch (kind) {
    case PrintKind::Pdf:
        ok = renderer.printPdf(pdf, job.title);
        break;
    case PrintKind::Image:
        ok = renderer.printImage(image, job.title);
        break;
    case PrintKind::Text:
        ok = renderer.printText(text, job.title);
        break;
    case PrintKind::Unknown:
        break;
    }
    if (!ok)
        finishJob(job, renderer);
    return ok;
}

} // namespace folivo::gui
