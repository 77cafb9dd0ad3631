// "工具 → 网络诊断…": the diagnosis dialog on the window's sockets.
#include "gui/dialogs/doctordialog.h"
#include "gui/mainwindow/toolforkx.h"

void ToolForKX::SlotDoctor()
{
    // The diagnosis takes the replies, which the watch window holds now.
    if (watchRunning()) {
        showStatus(tr("站点监视中：请先停止监视，再进行网络诊断"));
        return;
    }
    DoctorDialog *dialog = findChild<DoctorDialog *>();
    if (!dialog) {
        dialog = new DoctorDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
