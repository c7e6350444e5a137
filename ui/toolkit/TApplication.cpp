/*
 * Wraps Qt's application-wide icon, event loop and override cursor, and keeps its own record of
 * the cursor last set.
 */
#include "TApplication.h"

#include <QApplication>
#include <QWidget>

namespace kalvero {

TApplication::TApplication(Prompts& prompts) : prompts_(prompts) {}

TApplication::~TApplication() {
    SetCursor(TCursor::Default);
}

void TApplication::SetIcon(const QIcon& icon) {
    QApplication::setWindowIcon(icon);
}

int TApplication::Run(QWidget& mainForm) {
    mainForm.show();
    return QApplication::exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::SetCursor(TCursor cursor) {
    // Qt stacks override cursors, so a repeated HourGlass must not push a second one: the single
    // restore would leave the wait cursor showing.
    if (cursor == cursor_) {
        return;
    }
    if (cursor == TCursor::HourGlass) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
    cursor_ = cursor;
}

} // namespace kalvero
