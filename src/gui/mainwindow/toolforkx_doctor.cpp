// "工具 → 网络诊断…": the diagnosis dialog on the window's sockets.
#include "gui/dialogs/doctordialog.h"
#include "gui/mainwindow/toolforkx.h"

void ToolForKX::SlotDoctor()
{
    DoctorDialog *dialog = findChild<DoctorDialog *>();
    if (!dialog) {
        dialog = new DoctorDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
