// Qt's own file dialog behind the dialog-component interface the windows use.
#include "platform/ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

namespace platform::ui {
namespace {

// The process-wide responder lives in a function-local static, so it exists before any dialog
// runs; SetGlobalResponder replaces it, and Execute uses it only when the object has no responder
// of its own.
FileDialog::Responder& GlobalResponder() {
    static FileDialog::Responder responder;
    return responder;
}

// "All (*.a;*.b)" with patterns "*.a;*.b" becomes "All (*.a *.b)": Qt reads the patterns from the
// last parenthesis and splits them at blanks.
QString OneQtFilter(QString description, const QString& patterns) {
    // Empty pieces are dropped, so "*.a;;*.b" or a trailing ";" adds no blank pattern.
    QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : list) {
        p = p.trimmed();
    }
    // Only a final parenthesised group with no nested parentheses is removed, so "All (*.a;*.b)"
    // loses its own list before the rebuilt one is appended and never shows two.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    description.remove(trailingPatterns);
    // With no description left the patterns alone are the filter: "*.bin" stays "*.bin".
    if (description.isEmpty()) {
        return list.join(QLatin1Char(' '));
    }
    return description + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace

QString QtFilterFromWindows(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    // A text with no "|" splits into a single part and is read as bare patterns.
    if (parts.size() < 2) {
        return OneQtFilter(QString(), windowsFilter);
    }
    QStringList filters;
    // Parts are taken as description and pattern pairs; an odd trailing description is dropped, so
    // "A|*.a|B" gives only "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << OneQtFilter(parts[i], parts[i + 1]);
    }
    return filters.join(QStringLiteral(";;"));
}

FileDialog::FileDialog(Kind kind, QString dialogTitle) : title(std::move(dialogTitle)), kind_(kind) {}

void FileDialog::SetGlobalResponder(Responder r) { GlobalResponder() = std::move(r); }

QString FileDialog::QtFilter() const { return QtFilterFromWindows(filter); }

std::optional<QString> FileDialog::Ask(QWidget* parent, const QString& proposedName, const QString& nameFilter) {
    fileName = proposedName;
    filter = nameFilter;
    if (!Execute(parent)) {
        return std::nullopt;
    }
    return fileName;
}

bool FileDialog::Execute(QWidget* parent) {
    std::optional<QString> chosen;
    const Responder& answer = responder ? responder : GlobalResponder();
    if (answer) {
        chosen = answer(*this);
    } else {
        QFileDialog dialog(parent, title);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (kind_ == Kind::Save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        }
        if (!filter.isEmpty()) {
            // Qt expects one list entry per filter, so the ";;" joined form is split again.
            dialog.setNameFilters(QtFilter().split(QStringLiteral(";;")));
        }
        const QFileInfo proposed(fileName);
        QString folder = initialDir;
        // The folder comes from initialDir, then from the proposed name if it has a "/", then the
        // last chosen folder, then the current one; "out/a.bin" with no initialDir opens in "out".
        if (folder.isEmpty() && fileName.contains(QLatin1Char('/'))) {
            folder = proposed.path();
        }
        if (folder.isEmpty()) {
            folder = lastFolder_.isEmpty() ? QDir::currentPath() : lastFolder_;
        }
        dialog.setDirectory(folder);
        // Only the name part is selected, because the folder has already been set.
        dialog.selectFile(proposed.fileName());
        if (dialog.exec() == QDialog::Accepted) {
            const QStringList files = dialog.selectedFiles();
            // An accepted dialog with no selection still counts as confirmed, with an empty path.
            chosen = files.isEmpty() ? QString() : files.first();
        }
    }
    if (!chosen) {
        return false;
    }
    fileName = *chosen;
    // An empty path leaves lastFolder_ unchanged; this applies to responder answers as well as to
    // real dialogs.
    if (!fileName.isEmpty()) {
        lastFolder_ = QFileInfo(fileName).path();
    }
    return true;
}

}  // namespace platform::ui
