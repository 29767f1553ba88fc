#pragma once
// "Print File..." and "Page Setup…" in a database window. A PDF on show prints at once as it
// is; otherwise the print dialog is asked once, and then each file of the selection (every
// file beneath a selected folder, a smart folder's report when the person chose the
// reports) is one print job of its own.

#include "commandmodule.h"

#include "export/printplan.h"

#include <QStringList>
#include <functional>
#include <memory>

class QPrinter;
class QTextDocument;

namespace folivo::gui {

class BusyMode;
class PrintRenderer;
class ViewerCommands;

class PrintCommands : public CommandModule {
    Q_OBJECT
public:
    // `viewer`: the window's viewer, whose PDF prints directly (none in a window without one).
    PrintCommands(WindowContext& window, ViewerCommands* viewer);
    ~PrintCommands() override;
    QString name() const override { return QStringLiteral("print"); }
    void registerCommands(CommandRegistry& registry) override;

    void printDocument();
    void runPageLayout();

    // The print dialog on the shared printer, the window's own by default; true: print.
    // Tests replace it.
    std::function<bool(QPrinter&)> runPrintDialog;
    // Told before each job starts on the printer (tests send each job to a file of its own).
    std::function<void(QPrinter&, const PrintJob&)> beforeJob;

    // What the last print command did: the jobs that reached the printer, and those that did not.
    QList<PrintJob> printed() const { return printed_; }
    QStringList failures() const { return failures_; }

private:
    // Asks the report question when a selected smart folder has a report; none: cancelled.
    std::optional<bool> askAboutReports(const QList<const IndexItem*>& items);
    bool printShownPdf();
    void printJob(QPrinter& printer, const PrintJob& job);
    bool printReport(QPrinter& printer, const PrintJob& job);
    bool printFile(QPrinter& printer, const PrintJob& job);

    // Stop during a job: it is thrown away and no further job starts.
    void watch(PrintRenderer& renderer);
    void finishJob(const PrintJob& job, const PrintRenderer& renderer);

    ViewerCommands* viewer_;
    std::unique_ptr<BusyMode> busy_; // while printing
    bool stopped_ = false;
    QList<PrintJob> printed_;
    QStringList failures_;
    QStringList unknown_;    // files of a kind that cannot be printed, by name
    QStringList unreadable_; // files whose plain content could not be had, with why
};

// The text of a file for printing: rich text with its formatting, or plain text; false when
// `bytes` are neither.
bool loadPrintText(QTextDocument& doc, const QString& fileName, const QByteArray& bytes);

} // namespace folivo::gui
