// "工具 → 站点监视…": the watch window on the window's sockets, and the scan
// button while it watches.
#include "gui/mainwindow/toolforkx.h"
#include "gui/watchwindow/watchwindow.h"

#include "ui_toolforkx.h"

void ToolForKX::SlotWatch()
{
    // One window, kept when closed, so that it shows the last watch again.
    WatchWindow *window = findChild<WatchWindow *>();
    if (!window)
        window = new WatchWindow(this);
    window->show();
    window->raise();
    window->activateWindow();
}

void ToolForKX::setWatchRunning(bool on)
{
    m_watchRunning = on;
    ui->but_Scan->setEnabled(!on);
    showStatus(on ? tr("站点监视中：回复由监视窗口接收，“扫描设备”已停用，停止监视后恢复")
                  : tr("站点监视已停止：“扫描设备”已恢复"));
}
