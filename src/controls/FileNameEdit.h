#pragma once

#include "OpenDialog.h"

#include <QComboBox>
#include <QFrame>
#include <QToolButton>
#include <functional>

// The inner combo box of the file name control: a class of its own name only.
class TMaintainedComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
};

// A handler that receives the sender object.
using TNotifyEvent = std::function<void(QObject* sender)>;

// A panel holding an editable combo box with a button at its right end. The layout handler
// sits in the panel's own resize event slot, OnResize; a host that assigns that slot replaces
// the layout. A change reaches the host through the OnChange handler and, for hosts that
// connect rather than assign, through the changed signal, with the same sender.
class TCustomEditGlyph : public QFrame {
    Q_OBJECT
public:
    explicit TCustomEditGlyph(QWidget* owner = nullptr);

    TMaintainedComboBox* ComboBox() const { return FComboBox; }
    QToolButton* Button() const { return FButton; }

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }
    const TNotifyEvent& OnResize() const { return FOnResize; }
    void SetOnResize(TNotifyEvent handler) { FOnResize = std::move(handler); }

    // Height 25; the button at the right edge; the combo box up to the button.
    void EditResize(QObject* sender);
    // Relays a change of the combo box to the host's OnChange, then to the changed signal.
    void ComboChange(QObject* sender);

signals:
    // A change the user made: typed, picked an item, or confirmed a browsed file.
    void changed(QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;

    TMaintainedComboBox* FComboBox;
    QToolButton* FButton;
    TNotifyEvent FOnChange;

private:
    TNotifyEvent FOnResize;
};

// A default extension of at most three characters, held in place like a short string.
class TFileExt {
public:
    TFileExt() = default;
    TFileExt(const QString& text) { *this = text; }
    TFileExt& operator=(const QString& text) {
        FLength = static_cast<unsigned char>(std::min<qsizetype>(text.size(), 3));
        for (int i = 0; i < FLength; ++i)
            FChars[i] = text[i];
        return *this;
    }
    QString Text() const { return QString(FChars, FLength); }

private:
    unsigned char FLength = 0;
    QChar FChars[3];
};

// The file name control: the combo box holds the name, the button browses for a file.
class TFileNameEdit : public TCustomEditGlyph {
    Q_OBJECT
public:
    explicit TFileNameEdit(QWidget* owner = nullptr);

    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions options) { FOptions = options; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& filter) { FFilter = filter; }
    QString DefaultExt() const { return FDefaultExt.Text(); }
    void SetDefaultExt(const QString& ext) { FDefaultExt = ext; }

    QString FileName() const { return FComboBox->currentText(); }
    // Replaces the text; the items stay and no OnChange is raised.
    void SetFileName(const QString& name) { FComboBox->setEditText(name); }

    // The end of loading the stored properties: lays the control out for its stored size.
    void Loaded();
    // Browses for a file with the open-file dialog.
    void ButtonClick();

private:
    TOpenOptions FOptions;
    QString FTitle;
    TFileExt FDefaultExt;
    QString FFilter;
};
