#include "FileNameEdit.h"

#include "EditableCombo.h"

#include <QIcon>
#include <QImageReader>
#include <QLineEdit>
#include <QPixmap>

namespace {

constexpr int ControlHeight = 25;
constexpr int ComboDropDownCount = 11;
constexpr QSize SpeedButtonSize(23, 22);
constexpr QSize PanelSize(185, 41);
const char* const GlyphResource = ":/FLDROPEN.bmp";

// The glyph is read as the bitmap it is, by Qt's own reader: a reader left to guess the format
// would load every image plugin to ask it first.
QPixmap ReadGlyph() {
    QImageReader reader(QString::fromLatin1(GlyphResource), "bmp");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// The glyph's images side by side: the first for enabled, the second (if any) for disabled;
// the bottom-left pixel's colour is transparent.
QIcon GlyphIcon(const QPixmap& bitmap) {
    QIcon icon;
    if (bitmap.isNull() || bitmap.height() == 0)
        return icon;
    const int images = std::max(1, bitmap.width() / bitmap.height());
    const int side = bitmap.width() / images;
    const QColor transparent = bitmap.toImage().pixelColor(0, bitmap.height() - 1);
    for (int i = 0; i < std::min(images, 2); ++i) {
        QPixmap image = bitmap.copy(i * side, 0, side, bitmap.height());
        image.setMask(image.createMaskFromColor(transparent, Qt::MaskInColor));
        icon.addPixmap(image, i == 0 ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}

} // namespace

TCustomEditGlyph::TCustomEditGlyph(QWidget* owner) : QFrame(owner) {
    resize(PanelSize);
    FComboBox = new TMaintainedComboBox(this);
    FComboBox->setObjectName(QStringLiteral("ComboBox"));
    // An editable drop-down list whose items only the host changes.
    MakeEditable(*FComboBox);
    FComboBox->setInsertPolicy(QComboBox::NoInsert);
    FComboBox->setMaxVisibleItems(ComboDropDownCount);
    // Only what the user does is a change: typing, or picking an item.
    connect(FComboBox->lineEdit(), &QLineEdit::textEdited, this,
            [this] { ComboChange(FComboBox); });
    connect(FComboBox, &QComboBox::activated, this, [this] { ComboChange(FComboBox); });
    FComboBox->move(0, 0);
    FComboBox->show();
    FButton = new QToolButton(this);
    FButton->setObjectName(QStringLiteral("Button"));
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setAutoRaise(false);
    FButton->setGeometry(QRect(QPoint(0, 0), SpeedButtonSize));
    FOnResize = [this](QObject* sender) { EditResize(sender); };
    FOnResize(this);
}

void TCustomEditGlyph::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (FOnResize)
        FOnResize(this);
}

void TCustomEditGlyph::EditResize(QObject*) {
    if (height() != ControlHeight)
        resize(width(), ControlHeight);
    FButton->move(width() - FButton->width(), FButton->y());
    FComboBox->resize(FButton->x(), FComboBox->height());
}

void TCustomEditGlyph::ComboChange(QObject* sender) {
    if (FOnChange)
        FOnChange(sender);
    emit changed(sender);
}

TFileNameEdit::TFileNameEdit(QWidget* owner) : TCustomEditGlyph(owner) {
    // A missing or unreadable picture leaves the button bare; it still browses.
    if (const QPixmap bitmap = ReadGlyph(); !bitmap.isNull())
        FButton->setIcon(GlyphIcon(bitmap));
    FButton->setIconSize(QSize(16, 16));
    connect(FButton, &QToolButton::clicked, this, [this] { ButtonClick(); });
}

void TFileNameEdit::Loaded() {
    EditResize(this);
}

void TFileNameEdit::ButtonClick() {
    TOpenDialog dialog(this);
    dialog.Options = FOptions;
    dialog.FileName = FComboBox->currentText();
    dialog.Title = FTitle;
    dialog.DefaultExt = FDefaultExt.Text();
    dialog.Filter = FFilter;
    if (!dialog.Execute())
        return;
    FComboBox->setEditText(dialog.FileName);
    ComboChange(this);
}
