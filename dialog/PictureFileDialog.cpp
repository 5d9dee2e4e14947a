// A picture open or save dialog of the capture dialog, made when it is first used.
#include "dialog/PictureFileDialog.h"

#include "files/UserFolders.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

/// The preview keeps its picture at most this large, so a big file costs its memory only
/// while it is read.
constexpr int kPreviewKeptSide = 512;
constexpr int kPreviewMinimumSide = 160;

/// The patterns of a filter label, "Jpegs (*.jpg;*.jpeg)" → *.jpg, *.jpeg.
QStringList filterPatterns(const QString& label) {
    const qsizetype open = label.lastIndexOf('(');
    const qsizetype close = label.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    return label.mid(open + 1, close - open - 1).split(';', Qt::SkipEmptyParts);
}

/// The folder a dialog opens in: the one given, or the user's pictures folder (the current
/// folder of whoever started the program means nothing to the user).
QString openingFolder(const QString& folder) {
    if (!folder.isEmpty())
        return folder;
    return QString::fromStdString(kapturix::files::picturesFolder());
}

/// The preview pane: the picture of the file selected in the list, scaled down to the pane,
/// and its size in pixels below it. A file that cannot be read shows nothing.
class PicturePreview : public QFrame {
public:
    PicturePreview(PictureFileDialog::PreviewReader reader, QWidget* parent)
        : QFrame(parent), reader_(std::move(reader)), image_(new QLabel(this)),
          size_(new QLabel(this)) {
        setObjectName("PicturePreview");
        setFrameShape(QFrame::StyledPanel);
        image_->setObjectName("PreviewImage");
        image_->setAlignment(Qt::AlignCenter);
        // The pixmap follows the pane's size, never the other way round.
        image_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        image_->setMinimumSize(kPreviewMinimumSide, kPreviewMinimumSide);
        size_->setObjectName("PreviewSize");
        size_->setAlignment(Qt::AlignCenter);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(image_, 1);
        layout->addWidget(size_);
    }

    /// Shows the picture of `file` (a file of the list, or empty for none).
    void showFile(const QString& file) {
        if (file == file_)
            return;
        file_ = file;
        picture_ = QImage();
        QSize full;
        if (reader_ && !file.isEmpty() && QFileInfo(file).isFile()) {
            const QImage read = reader_(file);
            full = read.size();
            picture_ = read.width() > kPreviewKeptSide || read.height() > kPreviewKeptSide
                           ? read.scaled(kPreviewKeptSide, kPreviewKeptSide, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation)
                           : read;
        }
        size_->setText(picture_.isNull() ? QString()
                                         : QString("%1 x %2").arg(full.width()).arg(full.height()));
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        fit();
    }

private:
    void fit() {
        if (picture_.isNull()) {
            image_->clear();
            return;
        }
        const QSize room = image_->contentsRect().size();
        const bool fits = picture_.width() <= room.width() && picture_.height() <= room.height();
        image_->setPixmap(QPixmap::fromImage(
            fits || room.isEmpty()
                ? picture_
                : picture_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }

    PictureFileDialog::PreviewReader reader_;
    QLabel* image_;
    QLabel* size_;
    QString file_;
    QImage picture_;
};

/// Watches a file dialog: when it shows, its name field's text is selected; when it hides,
/// the name field's completion list goes and can no longer come back. The list asks to show
/// itself again whenever the file list has finished reading a folder the typed name is in,
/// which may be after the dialog has closed; shown then, it would sit over the capture dialog
/// and take its keys.
class DialogGuard : public QObject {
public:
    DialogGuard(QFileDialog& dialog, PicturePreview* preview)
        : QObject(&dialog), dialog_(dialog), preview_(preview) {
        dialog.installEventFilter(this);
        for (QCompleter* completer : dialog.findChildren<QCompleter*>())
            if (QAbstractItemView* popup = completer->popup())
                popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog_) {
            if (event->type() == QEvent::Show)
                QTimer::singleShot(0, &dialog_, [this] { selectName(); });
            else if (event->type() == QEvent::Hide)
                dismissCompletions();
        } else if (event->type() == QEvent::Show && !dialog_.isVisible()) {
            // A completion list of a closed dialog.
            if (auto* popup = qobject_cast<QWidget*>(watched))
                QTimer::singleShot(0, popup, &QWidget::hide);
        }
        return false;
    }

private:
    void selectName() {
        auto* field = dialog_.findChild<QLineEdit*>("fileNameEdit");
        if (!field || !dialog_.isVisible())
            return;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }

    void dismissCompletions() {
        for (QCompleter* completer : dialog_.findChildren<QCompleter*>()) {
            if (QAbstractItemView* popup = completer->popup())
                popup->hide();
            // Without a widget a finished folder starts no completion; the name field takes
            // the completer back when it next gets the focus.
            completer->setWidget(nullptr);
        }
        if (preview_)
            preview_->showFile(QString()); // and frees the picture
    }

    QFileDialog& dialog_;
    PicturePreview* preview_;
};

} // namespace

PictureFileDialog::PictureFileDialog(QWidget* parent, const char* name, const char* title,
                                     QFileDialog::AcceptMode mode, QStringList filters,
                                     PreviewReader preview)
    : parent_(parent), name_(name), title_(title), mode_(mode), filters_(std::move(filters)),
      preview_(std::move(preview)) {}

QFileDialog& PictureFileDialog::dialog() {
    if (dialog_)
        return *dialog_;
    const bool saving = mode_ == QFileDialog::AcceptSave;
    dialog_ = new QFileDialog(parent_, title_, openingFolder(folder_));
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
    PicturePreview* preview = nullptr;
    if (auto* splitter = dialog_->findChild<QSplitter*>("splitter")) {
        preview = new PicturePreview(preview_, splitter);
        splitter->addWidget(preview);
        splitter->setStretchFactor(splitter->indexOf(preview), 0);
        QObject::connect(dialog_, &QFileDialog::currentChanged, preview,
                         [preview](const QString& file) { preview->showFile(file); });
    }
    new DialogGuard(*dialog_, preview);
    return *dialog_;
}

void PictureFileDialog::setDirectory(const QString& folder) {
    folder_ = folder;
    if (dialog_)
        dialog_->setDirectory(openingFolder(folder));
}

void PictureFileDialog::setDefaultSuffix(const QString& suffix) {
    defaultSuffix_ = suffix;
    if (dialog_)
        dialog_->setDefaultSuffix(suffix);
}
