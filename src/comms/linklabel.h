#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace nimbal::comms {

// A label the operator clicks like a link: hand cursor while over it, clicked() on release of
// the left button inside it. Its text stays plain, so that it reads exactly as set.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr, bool linkLook = true)
        : QLabel(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        if (linkLook) {
            QFont f = font();
            f.setUnderline(true);
            setFont(f);
            setForegroundRole(QPalette::Link);
        }
    }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

} // namespace nimbal::comms
