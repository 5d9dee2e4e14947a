// The notification box: a short text shown for a few seconds, kept in front meanwhile.
#pragma once

#include "ui_Infobox.h"

#include <QTimer>
#include <QWidget>

#include <string>

class QCloseEvent;
class QShowEvent;

/// Made once by the resident's host (ResidentHost), hidden until ShowInfo uses it, alive until
/// the program ends.
class TInfobox1 : public QWidget {
    Q_OBJECT
public:
    explicit TInfobox1(QWidget* parent = nullptr);
    ~TInfobox1() override;

    void Timer1Timer();
    void Timer2Timer();

    /// Shows `text` (UTF-8; "\r\n" breaks the line) in the box for `seconds` seconds. While the
    /// box shows already, only its text changes: the time of the text that opened it stays in
    /// force. Lets pending events run, so the box is painted before the caller goes on.
    void ShowInfo(const std::string& text, int seconds);

    /// True from the moment ShowInfo shows the box until the box closes.
    bool InfoBoxShowing = false;

    /// The form's components by their designer names.
    Ui::TInfobox1 form;
    /// Closes the box when its time is up (interval: the opening call's seconds).
    QTimer Timer1;
    /// Brings the box to the front every 200 ms while it shows.
    QTimer Timer2;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
};
