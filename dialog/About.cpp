// The About box's design, its links and its OK button.
#include "dialog/About.h"

#include "platform/Shell.h"
#include "platform/Ui.h"
#include "widgets/Resources.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <stdexcept>

const char* const TAboutBox::kEMailAddress = "kapturix@example.org";
const char* const TAboutBox::kHomePage = "https://kapturix.example.org/";

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    kapturix::initResources(); // the picture
    form.setupUi(this);
    // A dialog border: the close box is its only button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // Must follow setupUi, which gives the dialog the size frozen here.
    setFixedSize(size());
    // On a 1920 x 1080 screen at (0, 0) the centre is (959, 539); a 400 x 300 dialog has its own
    // at (199, 149), so it moves to (760, 390). With no primary screen the position is left unset.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    form.EMail->setText(kEMailAddress);
    form.HomePage->setText(kHomePage);
    for (QWidget* link : {form.EMail, form.HomePage}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
    connect(form.OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The cast holds because the constructor installs this filter on the two labels alone.
        const auto* label = static_cast<QWidget*>(watched);
        // The label pressed receives the release even when the pointer has left it, so dragging
        // off before letting go opens nothing.
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (watched == form.EMail)
                EMailClick();
            else if (watched == form.HomePage)
                HomePageClick();
        }
    }
    // A handled click is passed on too, so the label still gets its release.
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::EMailClick() {
    // The std::string makes the + a concatenation; two plain character pointers cannot be added.
    openLink(std::string("mailto:") + kEMailAddress, "Could not Send E-Mail");
}

void TAboutBox::HomePageClick() {
    openLink(kHomePage, "Could not find the URL");
}

void TAboutBox::openLink(const std::string& link, const char* failure) {
    namespace platform = kapturix::platform;
    if (platform::shell().open(link))
        return;
    platform::ui().beep(platform::Beep::Exclamation);
    platform::ui().showMessage(failure);
}
