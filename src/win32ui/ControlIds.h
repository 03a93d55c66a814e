#pragma once

// The control identifiers of the Windows window (GetDlgCtrlID): its handlers tell the controls
// apart by them, and a program that drives the window from outside finds them by them.
enum EControlId : int {
    IdPrintBtn = 101,
    IdExitBtn,
    IdCancelBtn,
    IdJobSelectPageControl,
    IdPrintFile,
    IdInvokeMacro,
    IdLabel1,
    IdLabel5,
    IdFileToPrint, // the file name control; its combo box and button below
    IdFileToPrintCombo,
    IdFileToPrintButton,
    IdProgressBar1,
    IdLabel3,
    IdMacroToInvoke,
    IdPrinterSelectPageControl,
    IdWindowsPrinter,
    IdLabel2,
    IdWindowsPrinterComboBox,
    IdLptPrinter,
    IdLptSelect, // the radio group's frame; its two items below
    IdLptSelect1,
    IdLptSelect2,
    IdIpPrinter,
    IdLabel4,
    IdIpPortName,
    IdMultiPrinter,
};

// The window's class name, for FindWindow.
constexpr const char* MainWindowClass = "KestrolynForm1";
