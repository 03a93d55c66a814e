#include "EditableCombo.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>

namespace {

// Sets the completer up the way QComboBox does for a line edit without one.
void SetUpCompleter(QCompleter& completer, int column) {
    completer.setCaseSensitivity(Qt::CaseInsensitive);
    completer.setCompletionMode(QCompleter::InlineCompletion);
    completer.setCompletionColumn(column);
}

// Watches the combo box and its line edit until the first event that can use the completer,
// builds the completer then, and goes.
class TCompleterOnFirstUse : public QObject {
public:
    explicit TCompleterOnFirstUse(QComboBox& combo) : QObject(&combo), FCombo(combo) {
        combo.installEventFilter(this);
        combo.lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
            BuildCompleter(true);
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
            BuildCompleter(false);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void BuildCompleter(bool focusArriving) {
        FCombo.removeEventFilter(this);
        QLineEdit* edit = FCombo.lineEdit();
        if (edit != nullptr) {
            edit->removeEventFilter(this);
            const QCompleter* standIn = edit->completer();
            auto* completer = new QCompleter(FCombo.model(), edit);
            SetUpCompleter(*completer, FCombo.modelColumn());
            if (standIn != nullptr)
                completer->setCompletionPrefix(standIn->completionPrefix());
            // Replaces the stand-in, which the line edit owns and deletes.
            FCombo.setCompleter(completer);
            // Handed a completer while it counts as focused, a line edit connects it at once;
            // when the focus is arriving, its focus-in handler, which runs next, connects it
            // again. Once is what Qt's own completer gets.
            if (focusArriving && edit->hasFocus())
                QObject::disconnect(completer, nullptr, edit, nullptr);
        }
        deleteLater();
    }

    QComboBox& FCombo;
};

} // namespace

void MakeEditable(QComboBox& combo) {
    if (combo.isEditable())
        return;
    // What setEditable(true) does, but for two parts. Its line edit gets a completer from the
    // combo box unless it has one, so it gets a stand-in without items, until first use. And
    // the drop-down list is left to be built when it is first needed: built now, while the
    // combo box is not yet editable, it would have to be set up twice.
    auto* edit = new QLineEdit(&combo);
    edit->setPalette(combo.palette());
    auto* standIn = new QCompleter(edit);
    SetUpCompleter(*standIn, combo.modelColumn());
    edit->setCompleter(standIn);
    combo.setLineEdit(edit);
    if (!combo.testAttribute(Qt::WA_Resized))
        combo.adjustSize();
    new TCompleterOnFirstUse(combo);
}
