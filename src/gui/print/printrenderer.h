#pragma once
// Draws print jobs on a printer: the pages of a PDF, a picture, or a text document. Each
// call is one job, run at once, without any dialog; the page layout of the printer (its
// margins) is set by the caller before.

#include "export/printplan.h"

#include <QString>
#include <functional>

class QImage;
class QPainter;
class QPdfDocument;
class QPrinter;
class QTextDocument;

namespace folivo::gui {

// The one printer of the application: the print and page set-up dialogs of every window
// work on it, so a choice made once holds for the rest of the run.
QPrinter& sharedPrinter();

// Sets the printer's margins for the kind of job: 72 points for text, none for pictures.
void applyPrintFit(QPrinter& printer, PrintFit fit);

class PrintRenderer {
public:
    explicit PrintRenderer(QPrinter& printer) : printer_(printer) {}

    // Each page of the document on a sheet of its own, drawn at the printer's resolution
    // (at most 300 dpi), centred, shrunk to fit when larger than the printable area.
    bool printPdf(QPdfDocument& pdf, const QString& title);
    // The picture at its own size (shrunk to fit), centred.
    bool printImage(const QImage& image, const QString& title);
    // The text filling the printable width, page after page.
    bool printText(QTextDocument& text, const QString& title);

    // Asked before each page after the first, between turns of the event loop; true stops
    // the job there (what the printer has is thrown away).
    std::function<bool()> stopRequested;

    // Pages drawn by the last job.
    int pagesPrinted() const { return pages_; }
    bool stopped() const { return stopped_; }
    QString lastError() const { return error_; }

private:
    bool begin(const QString& title, QPainter& painter);
    // Starts the next page; false when the job ends here (stopped, or the printer refused).
    bool nextPage(QPainter& painter);

    QPrinter& printer_;
    int pages_ = 0;
    bool stopped_ = false;
    QString error_;
};

} // namespace folivo::gui
