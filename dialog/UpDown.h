// The up-down control of the dialog's pages: two arrow buttons that step a position in a range.
#pragma once

#include <QWidget>

class QToolButton;

/// A horizontal up-down: the left arrow lowers the position by the increment, the right arrow
/// raises it, both repeating while held; the arrow keys do the same while it has the focus. The
/// position stays within minimum and maximum. `clicked` follows each step the user makes, also
/// one that meets a limit; setting the position from code sends nothing, so the number display
/// beside it is the caller's to set.
class UpDown : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int increment READ increment WRITE setIncrement)
    Q_PROPERTY(int position READ position WRITE setPosition)
public:
    explicit UpDown(QWidget* parent = nullptr);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int increment() const { return increment_; }
    int position() const { return position_; }
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setIncrement(int increment) { increment_ = increment; }
    /// Moves to `position`, limited to the range.
    void setPosition(int position);

    QToolButton* downButton() const { return down_; }
    QToolButton* upButton() const { return up_; }

signals:
    /// The user stepped the position (it may have stayed at a limit).
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int direction);

    QToolButton* down_;
    QToolButton* up_;
    int minimum_ = 0;
    int maximum_ = 100;
    int increment_ = 1;
    int position_ = 0;
};
