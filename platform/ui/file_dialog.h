// Open and save dialogs: Qt's own (non-native) file dialog, kept as one object per window so that,
// like a dialog component on a form, it remembers its last file name and folder while the program
// runs. A dialog counts as confirmed only by its result; the save dialog never asks about
// overwriting (each tool decides what it does with an existing file).
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform::ui {

class FileDialog {
public:
    enum class Kind { Open, Save };

    explicit FileDialog(Kind kind, QString title = QString());

    // Filter in the Windows form "Description|*.a;*.b|Other|*.c", or a bare pattern "*.bin".
    QString filter;
    // The proposed file name before Execute, the chosen path after a confirmed Execute; kept
    // across runs (a cancelled dialog leaves the last choice in place).
    QString fileName;
    // The folder the dialog opens in; empty: the folder of the last choice, else the current one.
    QString initialDir;
    QString title;
    // Open dialogs only: false also accepts a typed name of a file that does not exist yet.
    bool mustExist = true;

    // Runs the dialog modally; true when the user confirmed it (fileName then holds the full path).
    bool Execute(QWidget* parent);
    // Proposes the name and filter and runs the dialog: the chosen path, or nullopt when cancelled.
    std::optional<QString> Ask(QWidget* parent, const QString& proposedName, const QString& nameFilter);

    // Tests answer the dialog here instead of showing it: return the chosen path, or nullopt for
    // Cancel. A responder set on the object wins over the process-wide one.
    using Responder = std::function<std::optional<QString>(const FileDialog&)>;
    Responder responder;
    static void SetGlobalResponder(Responder responder);

    Kind kind() const { return kind_; }
    // The filter in Qt's form ("Description (*.a *.b);;Other (*.c)").
    QString QtFilter() const;

private:
    Kind kind_;
    QString lastFolder_;
};

// Converts a Windows filter ("Desc|*.a;*.b|...") to Qt's form; a text without "|" is one pattern.
QString QtFilterFromWindows(const QString& windowsFilter);

}  // namespace platform::ui
