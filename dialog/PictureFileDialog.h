// A picture open or save dialog of the capture dialog, made when it is first used.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

/// Qt's own file dialog with picture filters whose labels carry ";"-separated patterns. It is
/// made on first use, with the folder and default extension given so far: making it takes
/// longer than the rest of the capture dialog together, and a capture that saves at once
/// never shows it.
class PictureFileDialog {
public:
    PictureFileDialog(QWidget* parent, const char* name, const char* title,
                      QFileDialog::AcceptMode mode, QStringList filters);

    /// The dialog itself, made now if it was not yet.
    QFileDialog& dialog();

    void setDirectory(const QString& folder);
    void setDefaultSuffix(const QString& suffix);
    QString defaultSuffix() const { return defaultSuffix_; }

private:
    QWidget* parent_;
    const char* name_;
    const char* title_;
    QFileDialog::AcceptMode mode_;
    QStringList filters_;
    QString folder_;
    QString defaultSuffix_;
    QPointer<QFileDialog> dialog_;
};
