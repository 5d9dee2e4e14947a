// A picture open or save dialog of the capture dialog, made when it is first used.
#include "dialog/PictureFileDialog.h"

#include <QComboBox>
#include <QFileSystemModel>

#include <utility>

namespace {

/// The patterns of a filter label, "Jpegs (*.jpg;*.jpeg)" → *.jpg, *.jpeg.
QStringList filterPatterns(const QString& label) {
    const qsizetype open = label.lastIndexOf('(');
    const qsizetype close = label.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    return label.mid(open + 1, close - open - 1).split(';', Qt::SkipEmptyParts);
}

} // namespace

PictureFileDialog::PictureFileDialog(QWidget* parent, const char* name, const char* title,
                                     QFileDialog::AcceptMode mode, QStringList filters)
    : parent_(parent), name_(name), title_(title), mode_(mode), filters_(std::move(filters)) {}

QFileDialog& PictureFileDialog::dialog() {
    if (dialog_)
        return *dialog_;
    const bool saving = mode_ == QFileDialog::AcceptSave;
    dialog_ = new QFileDialog(parent_, title_, folder_);
    dialog_->setObjectName(name_);
    dialog_->setAcceptMode(mode_);
    dialog_->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setOption(QFileDialog::DontConfirmOverwrite); // asked about the name written
    dialog_->setDefaultSuffix(defaultSuffix_);
    dialog_->setNameFilters(filters_);
    // Qt reads the patterns of a label as separated by blanks, so it would take
    // "*.gif;*.bmp" for one pattern that matches nothing: whenever a filter is chosen, the
    // file list gets its patterns split at ";" once the dialog has applied its own (hence
    // the queued connection).
    auto* model = dialog_->findChild<QFileSystemModel*>();
    auto* types = dialog_->findChild<QComboBox*>("fileTypeCombo");
    if (model && types) {
        QFileDialog* shown = dialog_;
        const auto splitPatterns = [shown, model] {
            model->setNameFilters(filterPatterns(shown->selectedNameFilter()));
        };
        QObject::connect(types, &QComboBox::currentIndexChanged, shown, splitPatterns,
                         Qt::QueuedConnection);
        splitPatterns();
    }
    return *dialog_;
}

void PictureFileDialog::setDirectory(const QString& folder) {
    folder_ = folder;
    if (dialog_)
        dialog_->setDirectory(folder);
}

void PictureFileDialog::setDefaultSuffix(const QString& suffix) {
    defaultSuffix_ = suffix;
    if (dialog_)
        dialog_->setDefaultSuffix(suffix);
}
