// The font dialog: Qt's own (non-native) font dialog, kept as one object per window so that, like a
// dialog component on a form, it holds the chosen font while the program runs. Fonts are sized in
// pixels; the dialog shows and lists them in points at 96 dots per inch.
#pragma once

#include <QFont>

#include <functional>
#include <optional>

class QWidget;

namespace platform::ui {

class FontDialog {
  public:
    // The font shown when the dialog opens; the chosen one after a confirmed Execute.
    QFont font;

    // Runs the dialog modally; true when the user confirmed it. The chosen font is then sized in
    // pixels; a size left as the dialog showed it keeps the pixels it had.
    bool Execute(QWidget* parent);

    // The font as the dialog shows it: in points, and a face that is not installed as the face
    // that stands in for it.
    QFont ShownFont() const;

    // Tests answer the dialog here instead of showing it: the font the dialog would return, or
    // nullopt for Cancel.
    using Responder = std::function<std::optional<QFont>(const FontDialog&)>;
    Responder responder;
};

}  // namespace platform::ui
