#include "platform/ui/font_dialog.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

namespace platform::ui {
namespace {

constexpr double kDotsPerInch = 96.0;
constexpr double kPointsPerInch = 72.0;

}  // namespace

QFont FontDialog::ShownFont() const {
    QFont shown = font;
    if (!QFontDatabase::hasFamily(font.family())) {
        shown.setFamily(QFontInfo(font).family());
    }
    if (font.pixelSize() > 0) {
        shown.setPointSizeF(font.pixelSize() * kPointsPerInch / kDotsPerInch);
    }
    return shown;
}

bool FontDialog::Execute(QWidget* parent) {
    const QFont shown = ShownFont();
    std::optional<QFont> chosen;
    if (responder) {
        chosen = responder(*this);
    } else {
        bool accepted = false;
        const QFont picked =
            QFontDialog::getFont(&accepted, shown, parent, QString(), QFontDialog::DontUseNativeDialog);
        if (accepted) {
            chosen = picked;
        }
    }
    if (!chosen) {
        return false;
    }
    QFont result = *chosen;
    // The face shown for a missing one, confirmed, stays the face it stands in for.
    if (result.family() == shown.family() && shown.family() != font.family()) {
        result.setFamily(font.family());
    }
    const double points = result.pointSizeF();
    if (points > 0) {
        // The dialog lists whole points, so 14 pixels show as 11 points, which are 15 pixels.
        const bool sizeKept = font.pixelSize() > 0 && qRound(points) == qRound(shown.pointSizeF());
        result.setPixelSize(sizeKept ? font.pixelSize() : qRound(points * kDotsPerInch / kPointsPerInch));
    }
    font = result;
    return true;
}

}  // namespace platform::ui
