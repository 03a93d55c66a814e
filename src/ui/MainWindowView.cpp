// The window as its behaviour sees it (IMainView): the pages, the texts and the recent lists
// at the 8-bit edge, the busy state's drawing, the progress bar, the message loop and the boxes.
#include "Local8Bit.h"
#include "MainWindow.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QCursor>

TJobPage TForm1::ActiveJobPage() const {
    return JobSelectPageControl->currentWidget() == InvokeMacro ? TJobPage::InvokeMacro
                                                                : TJobPage::PrintFile;
}

void TForm1::ShowJobPage(TJobPage page) {
    JobSelectPageControl->setCurrentWidget(page == TJobPage::InvokeMacro ? InvokeMacro : PrintFile);
}

TPrinterPage TForm1::ActivePrinterPage() const {
    const QWidget* page = PrinterSelectPageControl->currentWidget();
    if (page == WindowsPrinter)
        return TPrinterPage::WindowsPrinter;
    if (page == IpPrinter)
        return TPrinterPage::IpPrinter;
    if (page == LptPrinter)
        return TPrinterPage::LptPrinter;
    return TPrinterPage::MultiPrinter;
}

void TForm1::ShowPrinterPage(TPrinterPage page) {
    switch (page) {
    case TPrinterPage::WindowsPrinter:
        PrinterSelectPageControl->setCurrentWidget(WindowsPrinter);
        break;
    case TPrinterPage::LptPrinter:
        PrinterSelectPageControl->setCurrentWidget(LptPrinter);
        break;
    case TPrinterPage::IpPrinter:
        PrinterSelectPageControl->setCurrentWidget(IpPrinter);
        break;
    case TPrinterPage::MultiPrinter:
        break; // its tab is hidden: never shown
    }
}

int TForm1::LptIndex() const {
    return LptSelect->ItemIndex();
}

std::string TForm1::Text(TTextField field) const {
    switch (field) {
    case TTextField::FileName:
        return ToLocal8Bit(FileToPrint->FileName());
    case TTextField::Address:
        return ToLocal8Bit(IpPortName->currentText());
    case TTextField::Macro:
        return ToLocal8Bit(MacroToInvoke->currentText());
    case TTextField::PrinterName:
        return ToLocal8Bit(WindowsPrinterComboBox->currentText());
    }
    return {};
}

void TForm1::SetText(TTextField field, const std::string& text) {
    const QString shown = FromLocal8Bit(text);
    switch (field) {
    case TTextField::FileName:
        FileToPrint->SetFileName(shown);
        break;
    case TTextField::Address:
        IpPortName->setEditText(shown);
        break;
    case TTextField::Macro:
        MacroToInvoke->setEditText(shown);
        break;
    case TTextField::PrinterName:
        WindowsPrinterComboBox->setEditText(shown);
        break;
    }
}

QComboBox& TForm1::RecentBox(TRecentList list) const {
    switch (list) {
    case TRecentList::Ports:
        return *IpPortName;
    case TRecentList::Macros:
        return *MacroToInvoke;
    case TRecentList::Files:
        break;
    }
    return *FileToPrint->ComboBox();
}

TRecentItems TForm1::RecentItems(TRecentList list) const {
    const QComboBox& box = RecentBox(list);
    TRecentItems items;
    items.reserve(static_cast<size_t>(box.count()));
    for (int i = 0; i < box.count(); ++i)
        items.push_back(ToLocal8Bit(box.itemText(i)));
    return items;
}

void TForm1::SetRecentItems(TRecentList list, const TRecentItems& items, bool selectFirst) {
    QComboBox& box = RecentBox(list);
    const QString text = box.currentText();
    // Clearing and the first item added would replace the edit text: it is put back.
    box.clear();
    for (const std::string& item : items)
        box.addItem(FromLocal8Bit(item));
    box.setCurrentIndex(selectFirst && !items.empty() ? 0 : -1);
    box.setEditText(text);
}

bool TForm1::SameEntry(const std::string& a, const std::string& b) const {
    return FromLocal8Bit(a).compare(FromLocal8Bit(b), Qt::CaseInsensitive) == 0;
}

void TForm1::SetPrinterNames(const std::vector<std::string>& names) {
    const QString text = WindowsPrinterComboBox->currentText();
    WindowsPrinterComboBox->clear();
    for (const std::string& name : names)
        WindowsPrinterComboBox->addItem(FromLocal8Bit(name));
    WindowsPrinterComboBox->setEditText(text);
}

void TForm1::ShowWaitCursor(bool wait) {
    if (wait)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

void TForm1::EnableButtonsForRun(bool running) {
    if (running) {
        FFocusBeforeRun = focusWidget();
        PrintBtn->setEnabled(false);
        ExitBtn->setEnabled(false);
        CancelBtn->setEnabled(true);
        // Disabling the focused Print button moves the focus on to the next control (the job
        // tabs).
        FFocusDuringRun = focusWidget();
        return;
    }
    // The run's requests are over: a login dialog held up between tries goes.
    FLogin.End();
    const QWidget* focusAtEnd = focusWidget();
    PrintBtn->setEnabled(true);
    ExitBtn->setEnabled(true);
    CancelBtn->setEnabled(false);
    // The focus goes back to the control that had it before the run (so also after the box
    // that tells the run's outcome), unless the user put it elsewhere during the run.
    if (FFocusBeforeRun && FFocusBeforeRun->isEnabled() &&
        (focusAtEnd == FFocusDuringRun || focusAtEnd == CancelBtn))
        FFocusBeforeRun->setFocus();
    FFocusBeforeRun = nullptr;
    FFocusDuringRun = nullptr;
}

void TForm1::ShowProgress(int percent) {
    ProgressBar1->setValue(percent);
}

void TForm1::RunMessageLoopRound() {
    QCoreApplication::processEvents();
}

TMsgResult TForm1::ShowMessage(const TMessage& message) {
    return ShowMessageBox(FromLocal8Bit(message.Text), FromLocal8Bit(message.Caption),
                          message.Buttons, message.Icon);
}

void TForm1::EndProgram() {
    QCoreApplication::quit();
}
