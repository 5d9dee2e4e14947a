// A picture open or save dialog of the capture dialog, made when it is first used.
#pragma once

#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

/// Qt's own file dialog with picture filters whose labels carry ";"-separated patterns and a
/// preview pane beside the list. It is made on first use, with the folder and default
/// extension given so far: making it takes longer than the rest of the capture dialog
/// together, and a capture that saves at once never shows it. Each time it shows, its name
/// field's text is selected, so typing replaces it; when it closes, nothing of it (the name
/// field's completion list) stays on the screen or keeps the keyboard.
class PictureFileDialog {
public:
    /// Reads the picture of a file for the preview; a null image when it cannot.
    using PreviewReader = std::function<QImage(const QString& file)>;

    PictureFileDialog(QWidget* parent, const char* name, const char* title,
                      QFileDialog::AcceptMode mode, QStringList filters,
                      PreviewReader preview = nullptr);

    /// The dialog itself, made now if it was not yet.
    QFileDialog& dialog();

    /// The folder the dialog opens in; with none given, the user's pictures folder.
    void setDirectory(const QString& folder);
    void setDefaultSuffix(const QString& suffix);
    QString defaultSuffix() const { return defaultSuffix_; }

private:
    QWidget* parent_;
    const char* name_;
    const char* title_;
    QFileDialog::AcceptMode mode_;
    QStringList filters_;
    PreviewReader preview_;
    QString folder_;
    QString defaultSuffix_;
    QPointer<QFileDialog> dialog_;
};
