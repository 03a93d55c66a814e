#include "destinations/PrinterLanguage.h"
#include "destinations/DeclaredLanguages.h"

#include <gtest/gtest.h>

namespace {

const std::string LanguageUel = "\x1b%-12345X";

const struct {
    const char* Name;
    std::string Bytes;
    TPrinterLanguage Language;
} LanguageCases[] = {
    {"PCL reset",
     "\x1b"
     "E\x1b&l0O text",
     TPrinterLanguage::Pcl},
    {"PostScript", "%!PS-Adobe-3.0\n", TPrinterLanguage::PostScript},
    {"PostScript after Ctrl-D", "\x04%!PS\n", TPrinterLanguage::PostScript},
    {"PDF", "%PDF-1.7\n%\xe2\xe3", TPrinterLanguage::Pdf},
    {"PCL XL stream header", ") HP-PCL XL;2;0\r\n", TPrinterLanguage::PclXl},
    {"ZPL format", "^XA^FO50,50^FDHi^FS^XZ", TPrinterLanguage::Zpl},
    {"ZPL after blank lines, lower case", "\r\n  \t^xa^xz", TPrinterLanguage::Zpl},
    {"ZPL tilde command alone", "~HS", TPrinterLanguage::Zpl},
    {"ZPL download first", "~DGR:LOGO.GRF,00080,010,FFFF", TPrinterLanguage::Zpl},
    {"ZPL label designer's header", "CT~~CD,~CC^~CT~\r\n^XA~TA000", TPrinterLanguage::Zpl},
    {"a tilde that is no ZPL command", "~hello there", TPrinterLanguage::Unknown},
    {"EPL clear buffer", "\nN\nq812\nA50,0,0,1,1,1,N,\"x\"\nP1\n", TPrinterLanguage::Epl},
    {"EPL width first, CR LF", "q609\r\nN\r\n", TPrinterLanguage::Epl},
    {"EPL length and gap", "Q1218,B24+0\nN\n", TPrinterLanguage::Epl},
    {"EPL two short set-up commands", "S3\nD8\nN\n", TPrinterLanguage::Epl},
    {"one short set-up command is text", "S3\nhello\n", TPrinterLanguage::Unknown},
    {"N as a word is text", "No thanks\n", TPrinterLanguage::Unknown},
    {"q without a number is text", "quiet\n", TPrinterLanguage::Unknown},
    {"EPL line never ended", "N", TPrinterLanguage::Unknown},
    {"ESC/POS initialise", "\x1b@Receipt\n\x1dVA", TPrinterLanguage::EscPos},
    {"PJL with ENTER LANGUAGE",
     LanguageUel + "@PJL JOB NAME=\"a\"\r\n@PJL SET RESOLUTION=600\r\n"
                   "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n%!PS\n",
     TPrinterLanguage::PostScript},
    {"PJL entering PCL XL by its other name", LanguageUel + "@PJL\n@pjl enter language=pcl6\n",
     TPrinterLanguage::PclXl},
    {"PJL entering a language this program does not know",
     LanguageUel + "@PJL ENTER LANGUAGE=PCL3GUI\r\n", TPrinterLanguage::Unknown},
    {"PJL only", LanguageUel + "@PJL\r\n@PJL SET COPIES=2\r\n" + LanguageUel,
     TPrinterLanguage::Pjl},
    {"PJL without UEL", "@PJL INFO STATUS\r\n", TPrinterLanguage::Pjl},
    {"PJL then data that switches by itself",
     LanguageUel + "@PJL SET COPIES=2\r\n\x1b"
                   "E\x1b&l1X",
     TPrinterLanguage::Pcl},
    {"UEL then data", LanguageUel + "%!PS\n", TPrinterLanguage::PostScript},
    {"PJL then data not known", LanguageUel + "@PJL\r\nplain words\r\n", TPrinterLanguage::Pjl},
    {"plain text", "Hello, printer\n", TPrinterLanguage::Unknown},
    {"empty", "", TPrinterLanguage::Unknown},
    {"binary", std::string("\x00\xff\x10\x04", 4), TPrinterLanguage::Unknown},
};

TEST(PrinterLanguage, FirstBytesTellTheLanguage) {
    for (const auto& c : LanguageCases)
        EXPECT_EQ(LanguageName(DetectLanguage(c.Bytes)), std::string(LanguageName(c.Language)))
            << c.Name;
}

// ENTER LANGUAGE counts only within the first bytes looked at; a name the bound cuts in two is
// not taken for a shorter one ("PCL" of "PCLXL").
TEST(PrinterLanguage, EnterLanguageCountsOnlyWithinTheFirstBytes) {
    const std::string header = LanguageUel + "@PJL\r\n";
    std::string filler;
    while (header.size() + filler.size() < LanguageSniffLength - 80)
        filler += "@PJL COMMENT padding padding padding\r\n";
    const std::string enter = "@PJL ENTER LANGUAGE=PCLXL\r\n";
    const std::string near = header + filler + enter;
    ASSERT_LE(near.size(), LanguageSniffLength);
    EXPECT_EQ(DetectLanguage(near + std::string(8000, 'x')), TPrinterLanguage::PclXl);

    std::string cut = header + filler;
    cut += std::string(LanguageSniffLength - cut.size() - 25, ' ') + "\r\n";
    cut += enter; // "@PJL ENTER LANGUAGE=PCL" ends the window
    ASSERT_EQ(cut.substr(0, LanguageSniffLength).substr(LanguageSniffLength - 3), "PCL");
    EXPECT_EQ(DetectLanguage(cut + std::string(8000, 'x')), TPrinterLanguage::Pjl);
    const std::string far = header + filler + std::string(200, ' ') + "\r\n" + enter;
    EXPECT_EQ(DetectLanguage(far), TPrinterLanguage::Pjl);
}

TEST(PrinterLanguage, NamesPrintersUse) {
    const struct {
        const char* Name;
        TPrinterLanguage Language;
    } names[] = {{"POSTSCRIPT", TPrinterLanguage::PostScript},
                 {"BR-Script3", TPrinterLanguage::PostScript},
                 {"pcl 5e", TPrinterLanguage::Pcl},
                 {"PCL XL", TPrinterLanguage::PclXl},
                 {"ZPL II", TPrinterLanguage::Zpl},
                 {"EPL2", TPrinterLanguage::Epl},
                 {"ESC/POS", TPrinterLanguage::EscPos},
                 {"ESC/P2", TPrinterLanguage::EscPos},
                 {"URF", TPrinterLanguage::Unknown},
                 {"PCL3GUI", TPrinterLanguage::Unknown},
                 {"", TPrinterLanguage::Unknown}};
    for (const auto& n : names)
        EXPECT_EQ(LanguageFromName(n.Name), n.Language) << n.Name;
}

std::string KnownNames(const TDeclaredLanguages& declared) {
    std::string text;
    for (const TPrinterLanguage language : declared.Known)
        text += std::string(LanguageName(language)) + ",";
    for (const std::string& other : declared.Others)
        text += "(" + other + "),";
    return text;
}

TEST(DeclaredLanguages, DeviceIdCommandSets) {
    const struct {
        const char* Name;
        std::string DeviceId;
        std::string Languages;
    } cases[] = {
        {"laser", "MFG:HP;MDL:LaserJet 4250;CMD:PJL,PCL,POSTSCRIPT;CLS:PRINTER;",
         "PJL,PCL,PostScript,"},
        {"long key, spaces, lower case", "manufacturer:Zebra;command set: ZPL , EPL2 ;",
         "ZPL,EPL,"},
        {"length prefix of a USB printer, CMD first",
         std::string("\x00\x1d", 2) + "CMD:ESC/POS;MDL:TM", "ESC/POS,"},
        {"other names kept apart, once", "MFG:X;CMD:PJL,PCLXL,URF,PWGRaster,URF;",
         "PJL,PCL XL,(URF),(PWGRaster),"},
        {"no command set", "MFG:HP;MDL:LaserJet;", ""},
        {"last field without its semicolon", "MDL:x;CMD:PDF", "PDF,"},
        {"a name too long is dropped", "CMD:" + std::string(40, 'A') + ",PCL;", "PCL,"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnownNames(ParseDeviceIdLanguages(c.DeviceId)), c.Languages) << c.Name;
}

TEST(DeclaredLanguages, DeviceIdKeepsToItsBounds) {
    std::string many = "CMD:";
    for (int i = 0; i < 500; ++i)
        many += "L" + std::to_string(i) + ",";
    const TDeclaredLanguages declared = ParseDeviceIdLanguages(many + "PCL;");
    EXPECT_EQ(declared.Others.size(), MaxDeclaredNames);
    EXPECT_TRUE(declared.Known.empty());
    // A command set past the bound of the whole ID is not read.
    const std::string late = "MDL:" + std::string(MaxDeclarationLength, 'x') + ";CMD:PCL;";
    EXPECT_TRUE(ParseDeviceIdLanguages(late).Known.empty());
}

const std::string ConfigAnswer = "@PJL INFO CONFIG\r\n"
                                 "IN TRAYS [2 ENUMERATED]\r\n"
                                 "\tINTRAY1 MP\r\n"
                                 "\tINTRAY2 PC\r\n"
                                 "LANGUAGES [3 ENUMERATED]\r\n"
                                 "\tPCL\r\n"
                                 "\tPOSTSCRIPT\r\n"
                                 "\tPCLXL\r\n"
                                 "USTATUS [1 ENUMERATED]\r\n"
                                 "\tDEVICE\r\n"
                                 "MEMORY=8388608\r\n"
                                 "\f";

TEST(DeclaredLanguages, InfoConfigLanguagesSection) {
    const struct {
        const char* Name;
        std::string Answer;
        std::string Languages;
    } cases[] = {
        {"laser", ConfigAnswer, "PJL,PCL,PCL XL,PostScript,"},
        {"no count, LF only, indented by spaces",
         "@PJL INFO CONFIG\nLANGUAGES\n  PCL\n  PDF\nMEMORY=1\n\f", "PJL,PCL,PDF,"},
        {"the count ends the section", "@PJL INFO CONFIG\nLANGUAGES [1 ENUMERATED]\nPCL\nPDF\n\f",
         "PJL,PCL,"},
        {"form feed right after a name", "@PJL INFO CONFIG\nLANGUAGES [2 ENUMERATED]\n\tPCL\f",
         "PJL,PCL,"},
        {"names after the answer's end are not its",
         "@PJL INFO CONFIG\nLANGUAGES [3 ENUMERATED]\n\tPCL\n\f\tPDF\n\tZPL\n", "PJL,PCL,"},
        {"another answer's section is not read",
         "@PJL INFO STATUS\r\nLANGUAGES [1 ENUMERATED]\r\n\tPCL\r\n\f", ""},
        {"only names this program does not know",
         "@PJL INFO CONFIG\nLANGUAGES [1 ENUMERATED]\n\tPCL3GUI\n\f", "(PCL3GUI),"},
        {"no languages section", "@PJL INFO CONFIG\nMEMORY=1\n\f", ""},
        {"junk", std::string("\x00\xff\x1b[", 4), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnownNames(ParseInfoConfigLanguages(c.Answer)), c.Languages) << c.Name;
}

TEST(DeclaredLanguages, TheFileIsComparedOnlyWhenBothSidesAreKnown) {
    const TDeclaredLanguages zplOnly = ParseDeviceIdLanguages("MFG:Zebra;CMD:ZPL;");
    const TDeclaredLanguages laser = ParseInfoConfigLanguages(ConfigAnswer);
    const TDeclaredLanguages unknownNames = ParseDeviceIdLanguages("CMD:URF,PWGRaster;");
    const struct {
        TPrinterLanguage File;
        const TDeclaredLanguages& Printer;
        TLanguageMatch Match;
    } cases[] = {
        {TPrinterLanguage::Pcl, zplOnly, TLanguageMatch::NotDeclared},
        {TPrinterLanguage::Zpl, zplOnly, TLanguageMatch::Declared},
        {TPrinterLanguage::Pcl, laser, TLanguageMatch::Declared},
        {TPrinterLanguage::Pjl, laser, TLanguageMatch::Declared},
        {TPrinterLanguage::EscPos, laser, TLanguageMatch::NotDeclared},
        {TPrinterLanguage::Unknown, zplOnly, TLanguageMatch::NoVerdict},
        {TPrinterLanguage::Pcl, unknownNames, TLanguageMatch::NoVerdict},
        {TPrinterLanguage::Pcl, TDeclaredLanguages{}, TLanguageMatch::NoVerdict},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchLanguage(c.File, c.Printer), c.Match) << LanguageName(c.File);
}

} // namespace
