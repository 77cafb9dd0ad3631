#pragma once
// "网络诊断…": why a scan finds no terminals, from the window.
//
// "开始诊断" runs the core's Diagnosis on the main window's own sockets (its
// ports row reports the window's binds) and with the window's interface;
// the window's list takes no replies meanwhile, and the dialog is modal, so
// no scan of the window runs beside it. The table shows one row per check,
// coloured by status, the label the verdict; "复制结果" copies both as text,
// as quenzal-cli doctor prints them.
#include "core/diagnosis/diagnosis.h"

#include <QColor>
#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;
class ToolForKX;

class DoctorDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column { ColCheck, ColStatus, ColDetail, ColFix, ColumnCount };

    explicit DoctorDialog(ToolForKX *window);
    ~DoctorDialog() override;

    // The buttons' work, for the buttons and for tests.
    void startRun();
    void copyResult();

    bool running() const;
    QTableWidget *table() const { return m_table; }
    QString verdictText() const;
    // The result as text: one line per check, the verdict last.
    QString resultText() const;

    static QColor statusColor(quenzal::CheckStatus status);

Q_SIGNALS:
    void runFinished();

protected:
    void reject() override;

private:
    void showReport();
    void giveRepliesBack();

    ToolForKX *m_window;
    std::unique_ptr<quenzal::Diagnosis> m_diagnosis;
    QPushButton *m_run = nullptr;
    QPushButton *m_copy = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_verdict = nullptr;
    QLabel *m_step = nullptr;
};
