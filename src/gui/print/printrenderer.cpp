#include "print/printrenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QTextDocument>
#include <memory>

namespace folivo::gui {

namespace {

// Lives as long as the application object, so that it goes before the print system does.
class PrinterHolder : public QObject {
public:
    explicit PrinterHolder(QObject* parent) : QObject(parent), printer(QPrinter::HighResolution) {}
    QPrinter printer;
};

// The printable area in the painter's coordinates (device pixels, origin at its corner).
QRectF paintArea(const QPrinter& printer)
{
    const QRect pixels = printer.pageLayout().paintRectPixels(printer.resolution());
    return QRectF(0, 0, pixels.width(), pixels.height());
}

double pixelsPerPoint(const QPrinter& printer)
{
    return printer.resolution() / 72.0;
}

} // namespace

QPrinter& sharedPrinter()
{
    static QPointer<PrinterHolder> holder;
    if (!holder)
        holder = new PrinterHolder(QCoreApplication::instance());
    return holder->printer;
}

void applyPrintFit(QPrinter& printer, PrintFit fit)
{
    const double m = printMarginPoints(fit);
    // A printer that cannot print that close to the edge keeps its own smallest margins.
    if (!printer.setPageMargins(QMarginsF(m, m, m, m), QPageLayout::Point))
        printer.setPageMargins(printer.pageLayout().minimumMargins(), printer.pageLayout().units());
}

bool PrintRenderer::begin(const QString& title, QPainter& painter)
{
    pages_ = 0;
    stopped_ = false;
    error_.clear();
    printer_.setDocName(title);
    if (!painter.begin(&printer_)) {
        error_ = QStringLiteral("the printer did not accept the job");
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    return true;
}

bool PrintRenderer::nextPage(QPainter& painter)
{
    if (stopRequested && stopRequested()) {
        stopped_ = true;
        error_ = QStringLiteral("stopped");
        printer_.abort();
        painter.end();
        return false;
    }
    if (!printer_.newPage()) {
        error_ = QStringLiteral("the printer took no further page");
        painter.end();
        return false;
    }
    return true;
}

bool PrintRenderer::printPdf(QPdfDocument& pdf, const QString& title)
{
    if (pdf.status() != QPdfDocument::Status::Ready || pdf.pageCount() < 1) {
        error_ = QStringLiteral("the PDF could not be read");
        return false;
    }
    QPainter painter;
    if (!begin(title, painter))
        return false;
    const int dpi = pdfRenderDpi(printer_.resolution());
    const double scale = pixelsPerPoint(printer_);
    const QRectF area = paintArea(printer_);
    const QRectF areaPoints(0, 0, area.width() / scale, area.height() / scale);
    for (int page = 0; page < pdf.pageCount(); ++page) {
        if (page > 0 && !nextPage(painter))
            return false;
        const QSizeF points = pdf.pagePointSize(page);
        const QRectF at = placeCentred(points, areaPoints);
        if (!at.isEmpty()) {
            // Drawn at the size it lands on paper, not at its own: a page shrunk to fit
            // needs no more pixels than the paper shows.
            const QImage image = pdf.render(page, pdfRenderSize(at.size(), dpi));
            const QRectF target(at.x() * scale, at.y() * scale, at.width() * scale, at.height() * scale);
            painter.drawImage(target, image);
        }
        ++pages_;
    }
    return painter.end();
}

bool PrintRenderer::printImage(const QImage& image, const QString& title)
{
    if (image.isNull()) {
        error_ = QStringLiteral("the picture could not be read");
        return false;
    }
    QPainter painter;
    if (!begin(title, painter))
        return false;
    // The picture's own size in points, by the resolution it says it has (72 dpi when none).
    const auto dpiOf = [](int dotsPerMeter) { return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : 72.0; };
    const QSizeF natural(image.width() * 72.0 / dpiOf(image.dotsPerMeterX()),
                         image.height() * 72.0 / dpiOf(image.dotsPerMeterY()));
    const double scale = pixelsPerPoint(printer_);
    const QRectF area = paintArea(printer_);
    const QRectF at = placeCentred(natural, QRectF(0, 0, area.width() / scale, area.height() / scale));
    painter.drawImage(QRectF(at.x() * scale, at.y() * scale, at.width() * scale, at.height() * scale), image);
    pages_ = 1;
    return painter.end();
}

bool PrintRenderer::printText(QTextDocument& text, const QString& title)
{
    QPainter painter;
    if (!begin(title, painter))
        return false;
    // Laid out for the printer itself, so that a 12 point letter is 12 points on paper.
    std::unique_ptr<QTextDocument> doc(text.clone());
    doc->documentLayout()->setPaintDevice(&printer_);
    doc->setDocumentMargin(0);
    const QRectF area = paintArea(printer_);
    doc->setPageSize(area.size());
    const int count = std::max(1, doc->pageCount());
    for (int page = 0; page < count; ++page) {
        if (page > 0 && !nextPage(painter))
            return false;
        painter.save();
        const QRectF clip(0, page * area.height(), area.width(), area.height());
        painter.translate(0, -clip.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(clip);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();
        ++pages_;
    }
    return painter.end();
}

} // namespace folivo::gui
