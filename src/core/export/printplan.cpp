#include "export/printplan.h"

#include "reports/reportcriteria.h"
#include "store/indexitem.h"
#include "store/keys.h"
#include "viewer/presentation.h"

#include <QSize>
#include <algorithm>
#include <cmath>

namespace folivo {

PrintRoute printRoute(int selectedRowCount, bool singleFileSelected, bool viewerShowsPdfPages)
{
    return selectedRowCount == 1 && singleFileSelected && viewerShowsPdfPages ? PrintRoute::ShownPdf
                                                                               : PrintRoute::Dialog;
}

QString printJobTitle(const QString& printPath)
{
    const QString name = printPath.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name that is all extension (".x") keeps it, as a file without a name cannot be.
    return dot > 0 ? name.left(dot) : name;
}

namespace {

void addJobs(const IndexItem& item, bool reportChosen, const std::function<bool(const IndexItem&)>& hasReport,
             QList<PrintJob>& jobs)
{
    if (item.isSmartFolder() && reportChosen && hasReport(item)) {
        jobs.append({item.path(), item.path(), printJobTitle(item.path()), true});
        return;
    }
    if (item.hasChildren()) {
        for (const auto& child : item.children())
            addJobs(*child, reportChosen, hasReport, jobs);
        return;
    }
    QString printPath = item.path();
    if (const plist::Value* real = item.value(keys::SmartFile); real && real->isString())
        printPath = real->string();
    jobs.append({item.path(), printPath, printJobTitle(printPath), false});
}

} // namespace

PrintPlan planPrint(const QList<const IndexItem*>& items, bool reportChosen,
                    const std::function<bool(const IndexItem&)>& hasReport)
{
    const std::function<bool(const IndexItem&)> reportOf =
        hasReport ? hasReport : [](const IndexItem& folder) { return reportCriteriaOf(folder).hasCompleteLine(); };
    PrintPlan plan;
    for (const IndexItem* item : items)
        if (item)
            addJobs(*item, reportChosen, reportOf, plan.jobs);
    plan.announceAfterwards = items.size() >= 2;
    return plan;
}

PrintKind choosePrintKind(const PresentationProbes& probes)
{
    if (probes.opensAsPdf && probes.opensAsPdf())
        return PrintKind::Pdf;
    if (probes.opensAsImage && probes.opensAsImage())
        return PrintKind::Image;
    if (probes.readsAsText && probes.readsAsText())
        return PrintKind::Text;
    return PrintKind::Unknown;
}

PrintFit printFitFor(PrintKind kind)
{
    return kind == PrintKind::Pdf || kind == PrintKind::Image ? PrintFit::Centre : PrintFit::FitWidth;
}

double printMarginPoints(PrintFit fit)
{
    return fit == PrintFit::FitWidth ? TextMarginPoints : 0.0;
}

int pdfRenderDpi(int printerDpi)
{
    if (printerDpi <= 0)
        return MaxPdfRenderDpi;
    return std::min(printerDpi, MaxPdfRenderDpi);
}

QSize pdfRenderSize(QSizeF pagePoints, int dpi)
{
    const auto pixels = [dpi](double points) {
        return std::max(1, int(std::lround(std::max(0.0, points) * dpi / 72.0)));
    };
    return {pixels(pagePoints.width()), pixels(pagePoints.height())};
}

QRectF placeCentred(QSizeF natural, const QRectF& page)
{
    if (natural.isEmpty() || page.isEmpty())
        return {};
    QSizeF size = natural;
    if (size.width() > page.width() || size.height() > page.height())
        size = natural.scaled(page.size(), Qt::KeepAspectRatio);
    return {page.center().x() - size.width() / 2, page.center().y() - size.height() / 2, size.width(), size.height()};
}

} // namespace folivo
