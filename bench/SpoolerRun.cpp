// A print run through the window's "Windows Printer" page: spooler-run <printer> <file>
#include "ui/Application.h"
#include "ui/Local8Bit.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    TForm1 window;
    window.PrinterSelectPageControl->setCurrentWidget(window.WindowsPrinter);
    window.WindowsPrinterComboBox->setEditText(FromLocal8Bit(argv[1]));
    window.FileToPrint->SetFileName(FromLocal8Bit(argv[2]));
    window.RunPrintJob();
    return 0;
}
