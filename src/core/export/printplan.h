#pragma once
// Printing the selection: which print jobs run (one per file, folders taken apart, a smart
// folder's report as one job when the person chose the reports), what each job is called,
// how its pages are laid out and at what resolution its PDF pages are drawn. The drawing
// itself is the window's; everything it decides by is here, so it can be checked without a
// printer or a display.

#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>

namespace folivo {

class IndexItem;
struct PresentationProbes;

// How the print command goes: a PDF on show is printed as it is, at once; anything else
// asks once for the printer and then prints one job per file.
enum class PrintRoute { ShownPdf, Dialog };
// `viewerShowsPdfPages`: the viewer shows a PDF's pages (not its text).
PrintRoute printRoute(int selectedRowCount, bool singleFileSelected, bool viewerShowsPdfPages);

struct PrintJob {
    QString itemPath;  // the item in the database (the smart folder, for a report)
    QString printPath; // the file printed: a smart file's real file, else the item's path
    QString title;     // the job's name in the printer's queue
    bool report = false;
    friend bool operator==(const PrintJob&, const PrintJob&) = default;
};

struct PrintPlan {
    QList<PrintJob> jobs; // in the selection's order, a folder's files in its order
    // Two or more items were selected: afterwards the viewer is cleared and the path line
    // says "Selected Items Have Been Printed".
    bool announceAfterwards = false;
};

// The jobs for the selection. `hasReport` says whether a smart folder has a report (by
// default: its definition has a complete line); with `reportChosen` such a folder prints
// its report, otherwise a folder of any kind prints what is in it, all the way down. A
// smart folder must be loaded for its files to be there.
PrintPlan planPrint(const QList<const IndexItem*>& items, bool reportChosen,
                    const std::function<bool(const IndexItem&)>& hasReport = {});

// The name of a print job: the last component of the printed path without its extension.
QString printJobTitle(const QString& printPath);

// What a file prints as. A movie or anything else that is neither picture nor text cannot
// be printed: the person is told, and the other jobs still print.
enum class PrintKind { Pdf, Image, Text, Unknown };
// The first of: a PDF, an image, text (plain or rich); each probe asked only when the ones
// before did not match.
PrintKind choosePrintKind(const PresentationProbes& probes);

// Page layouts of the shared printer settings: text and reports fill the width inside
// margins of 72 points; PDF pages and pictures go without margins, centred on the paper.
enum class PrintFit { FitWidth, Centre };
PrintFit printFitFor(PrintKind kind);
inline constexpr double TextMarginPoints = 72.0;
double printMarginPoints(PrintFit fit);

// The resolution PDF pages are drawn at for a printer of `printerDpi`: the printer's own,
// at most 300 dpi (finer costs memory, not quality on paper), and 300 when the printer does
// not say.
inline constexpr int MaxPdfRenderDpi = 300;
int pdfRenderDpi(int printerDpi);
// The pixel size of a PDF page of `pagePoints` drawn at `dpi`; at least one pixel each way.
QSize pdfRenderSize(QSizeF pagePoints, int dpi);

// Where something of `natural` size (points) goes on the printable area `page` (points):
// at its own size, centred; scaled down, keeping its proportions, when it does not fit.
// Nothing is ever enlarged. An empty size or page gives an empty rectangle.
QRectF placeCentred(QSizeF natural, const QRectF& page);

} // namespace folivo
