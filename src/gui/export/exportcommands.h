#pragma once
// "Export…", "Send with Mail…" and "Duplicate" in a database window: plain copies of the selection
// written where the person says, or handed to the person's mail program as attachments
// (the file manager shows them when no mail program can be started, for web mail).

#include "commandmodule.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace folivo {
class IndexItem;
}

namespace folivo::gui {

class ExportCommands : public CommandModule {
    Q_OBJECT
public:
    explicit ExportCommands(WindowContext& window) : CommandModule(window) {}
    QString name() const override { return QStringLiteral("export"); }
    void registerCommands(CommandRegistry& registry) override;

    void exportSelection();
    void sendWithMail();
    // A copy of the selected file in "Unfiled", sharing its stored bytes.
    void duplicate();

    // Where the export goes, the save dialog by default; tests replace it. Empty: cancelled.
    // A name the dialog returns that exists was confirmed there as one to replace.
    std::function<QString(const QString& proposedPath, bool csv)> chooseDestination;

private:
    QList<const IndexItem*> selectedItems() const;
    // Asks the report question when a selected smart folder has a report; none: cancelled.
    std::optional<bool> askAboutReports(const QList<const IndexItem*>& items, int command);
    void reportFailures(const QString& text);
    // Says so, and shows the files in the file manager, for attaching them in web mail.
    void noMailProgram(const QStringList& attachments);
};

} // namespace folivo::gui
