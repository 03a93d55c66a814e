#include "OpenDialog.h"

#include <QFileDialog>
#include <QStringList>
#include <deque>

namespace {

std::deque<TOpenDialog::TAnswer>& Answers() {
    static std::deque<TOpenDialog::TAnswer> answers;
    return answers;
}

QFileDialog::FileMode FileModeFor(const TOpenOptions& options) {
    if (options.Contains(TOpenOption::ofAllowMultiSelect))
        return QFileDialog::ExistingFiles;
    if (options.Contains(TOpenOption::ofFileMustExist))
        return QFileDialog::ExistingFile;
    return QFileDialog::AnyFile;
}

} // namespace

void TOpenDialog::SetNextAnswer(TAnswer answer) {
    Answers().push_back(std::move(answer));
}

bool TOpenDialog::Execute() {
    if (!Answers().empty()) {
        TAnswer answer = std::move(Answers().front());
        Answers().pop_front();
        return answer(*this);
    }
    QFileDialog dialog(FOwner, Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(FileModeFor(Options));
    if (Options.Contains(TOpenOption::ofReadOnly))
        dialog.setOption(QFileDialog::ReadOnly);
    if (Options.Contains(TOpenOption::ofNoDereferenceLinks))
        dialog.setOption(QFileDialog::DontResolveSymlinks);
    if (!Filter.isEmpty())
        dialog.setNameFilters(QtNameFilters(Filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(DefaultExt);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

QString QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}
